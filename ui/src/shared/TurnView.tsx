import type { ReactNode } from "react";
import { cx } from "./cx";

/** `data-*` attributes the screens mark a turn with, for their scrolling and for outside checks. */
type DataAttributes = { [name: `data-${string}`]: string | number | undefined };

export interface TurnViewProps extends DataAttributes {
  /** The user's own turn: drawn on the right, without avatar. */
  mine: boolean;
  /** The speaker's picture, left of another speaker's turn. */
  avatar?: ReactNode;
  /** The speaker's name above the words. */
  name?: ReactNode;
  nameColor?: string;
  /** The images the turn names, above its words. */
  images?: ReactNode;
  /** An edge colour for the words' frame (a speaker's colour). */
  accent?: string;
  /** The small line under the words: a time, a turn number. */
  footer?: ReactNode;
  /** The words, as the screen renders them (plain, linked, or being revealed). */
  children: ReactNode;
}

/** One turn of a conversation: every conversation screen draws its turns with this, whoever speaks. */
export function TurnView({ mine, avatar, name, nameColor, images, accent, footer, children, ...data }: TurnViewProps) {
  return (
    <div className={cx("flex gap-2", mine ? "justify-end" : "items-start justify-start")} {...data}>
      {!mine && avatar}
      <div className={cx("flex min-w-0 max-w-[75%] flex-col", mine ? "items-end" : "items-start")}>
        {name !== undefined && name !== "" && (
          <span className={cx("text-xs", mine ? "text-tertiary" : "font-medium text-secondary")} style={nameColor ? { color: nameColor } : undefined}>
            {name}
          </span>
        )}
        {!mine && images}
        <div
          // An unbroken run (a pasted key, a long address) wraps rather than leave the pane.
          className={cx("max-w-full px-3 py-2 text-sm whitespace-pre-wrap [overflow-wrap:anywhere]", mine ? "rounded-lg bg-accent-primary/20" : "glass-card")}
          style={accent ? { borderColor: accent } : undefined}
        >
          {children}
        </div>
        {footer !== undefined && <span className="text-[10px] text-tertiary">{footer}</span>}
      </div>
    </div>
  );
}
