import { useState, type CSSProperties, type MouseEvent } from "react";
import { modelDisplayName } from "../shared/modelDisplayName";
import type { Wisp } from "../shared/records";
import { cx } from "../shared/cx";
import { useLoadFailure } from "../shared/useLoadFailure";
import { nameInitial } from "../shared/wispInitial";
import { wispColor, withAlpha } from "./wispColor";

interface WispCardProps {
  wisp: Wisp;
  selected: boolean;
  /** The Chat tab's active wisp while Chat shows: the card glows. */
  active: boolean;
  onClick: (e: MouseEvent) => void;
  /** The wisp's picture (the Dashboard's list); without it, or when it does not load, the initial shows. */
  avatarSrc?: string | null;
}

/** One wisp of the roster sidebar, drawn in the wisp's own colour. */
export function WispCard({ wisp, selected, active, onClick, avatarSrc }: WispCardProps) {
  const color = wispColor(wisp);
  const [avatarFailed, onAvatarError] = useLoadFailure(avatarSrc);
  // The initial stands in until the picture has loaded: a picture still loading (or missing, until
  // the engine says so) would show as a broken-picture sign.
  const [loadedSrc, setLoadedSrc] = useState<string | null>(null);
  const showPicture = !!avatarSrc && !avatarFailed && loadedSrc === avatarSrc;
  const a = (alpha: number) => withAlpha(color, alpha);
  const marked = selected || active;

  const style: CSSProperties & Record<`--${string}`, string> = marked
    ? {
        borderLeft: `4px solid ${color}`,
        backgroundColor: a(0.05),
        ...(active
          ? { "--glow-low": `0 0 25px ${a(0.5)}, 0 0 50px ${a(0.25)}`, "--glow-high": `0 0 35px ${a(0.6)}, 0 0 60px ${a(0.4)}` }
          : { boxShadow: `0 0 20px ${a(0.38)}` }),
      }
    : { "--hover-border": a(0.3), "--hover-glow": `0 0 15px ${a(0.2)}` };

  return (
    <button
      type="button"
      aria-pressed={selected}
      aria-current={active || undefined}
      data-wisp-id={wisp.wisp_id}
      onClick={onClick}
      style={style}
      className={cx(
        "glass-card group relative flex w-full cursor-pointer items-center gap-3 p-4 text-left transition-all duration-200",
        active && "animate-wisp-glow",
        !marked && "hover:[border-color:var(--hover-border)] hover:[box-shadow:var(--hover-glow)]",
      )}
    >
      {wisp.home_blockchain === "bitcoincash" && (
        <img
          src="/bitcoin_cash_logo.svg"
          alt="BCH"
          title="Bitcoin Cash"
          className="absolute top-2 right-2 h-6 w-6 opacity-85 transition-opacity hover:opacity-100"
        />
      )}
      {avatarSrc && !avatarFailed && (
        <img
          src={avatarSrc}
          alt=""
          onError={onAvatarError}
          onLoad={() => setLoadedSrc(avatarSrc)}
          className={cx("h-12 w-12 shrink-0 rounded-lg object-cover", !showPicture && "hidden")}
          style={{ border: `2px solid ${color}`, boxShadow: `0 0 15px ${a(0.5)}` }}
        />
      )}
      {!showPicture && (
        <span
          aria-hidden="true"
          className="flex h-12 w-12 shrink-0 items-center justify-center rounded-lg font-display text-xl font-bold"
          style={{
            color,
            background: `linear-gradient(135deg, ${a(0.25)}, ${a(0.12)})`,
            border: `2px solid ${color}`,
            boxShadow: `0 0 15px ${a(0.5)}`,
          }}
        >
          {nameInitial(wisp.name)}
        </span>
      )}
      <span className="flex min-w-0 flex-col">
        <span className="truncate font-semibold text-primary">{wisp.name}</span>
        <span className="truncate text-sm text-tertiary">{modelDisplayName(wisp.ai_model)}</span>
      </span>
    </button>
  );
}
