import { useId, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Card } from "./Card";
import { cx } from "./cx";
import { Overlay } from "./Overlay";

const widths = { sm: "max-w-sm", md: "max-w-md", lg: "max-w-lg", xl: "max-w-xl", "2xl": "max-w-2xl" } as const;
const paddings = { snug: "p-5", normal: "p-6", roomy: "p-8" } as const;
// Held from the top, a dialog whose height changes while it is used (boxes ticked, sections
// opened) does not move under the pointer as a centred one would. A centred one is centred when
// it opens and then held where it is (see useHeldTop).
const placements = { center: "items-center p-6", top: "items-start overflow-y-auto px-6 py-[8vh]" } as const;

/**
 * Where a held dialog's top goes when its height changes: where it was, moved up only as far as
 * the new height needs to stay in the `room` below the layer's padding, never below 0.
 */
export function heldTop(top: number, height: number, room: number): number {
  return Math.max(0, Math.min(top, room - height));
}

/**
 * A centred dialog's place, held: centred once it is first laid out (and again when the window
 * changes size), then kept while a message appears or text is typed, which re-centred it.
 */
function useHeldTop(active: boolean) {
  const card = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState<number | null>(null);
  useLayoutEffect(() => {
    const el = card.current;
    const layer = el?.parentElement;
    if (!active || !el || !layer) return;
    const room = () => {
      const style = getComputedStyle(layer);
      return layer.clientHeight - (parseFloat(style.paddingTop) || 0) - (parseFloat(style.paddingBottom) || 0);
    };
    const centre = () => setTop(Math.max(0, Math.round((room() - el.offsetHeight) / 2)));
    centre();
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => setTop((t) => (t === null ? t : heldTop(t, el.offsetHeight, room()))));
    resized?.observe(el);
    window.addEventListener("resize", centre);
    return () => {
      resized?.disconnect();
      window.removeEventListener("resize", centre);
    };
  }, [active]);
  return { card, top: active ? top : null };
}

interface ModalProps {
  /** The heading; a dialog that shows none (a closing screen of its own) is named by `label`. */
  title?: ReactNode;
  /** A line under the title, such as what the dialog is about. */
  subtitle?: ReactNode;
  /** Shown at the right of the title, such as how far along a series of steps the user is. */
  aside?: ReactNode;
  children: ReactNode;
  className?: string;
  /** The dialog's accessible name when it differs from the visible title. */
  label?: string;
  /** Size and colour of the title; the default is the plain dialog heading. */
  titleClassName?: string;
  /** Stacking and dimming of the page behind: a few dialogs sit above others or dim harder. */
  overlayClassName?: string;
  width?: keyof typeof widths;
  padding?: keyof typeof paddings;
  placement?: keyof typeof placements;
  /** Drawn into the page's body, for a dialog opened from inside a clipped or transformed box. */
  portal?: boolean;
  /** Shows a ✕ in the corner that calls it. */
  onClose?: () => void;
  /** Called when Escape is pressed while the dialog is open. */
  onEscape?: () => void;
  /** Called on a click on the dimmed page around the card. */
  onOutsideClick?: () => void;
}

/** A dialog card over a dimmed page, centred unless asked to hold its top. */
export function Modal({
  title,
  subtitle,
  aside,
  children,
  className,
  label,
  titleClassName = "text-xl text-primary",
  overlayClassName = "z-50 bg-black/70 backdrop-blur-sm",
  width = "lg",
  padding = "normal",
  placement = "center",
  portal,
  onClose,
  onEscape,
  onOutsideClick,
}: ModalProps) {
  const titleId = useId();
  const header = title !== undefined || aside !== undefined || onClose !== undefined;
  const held = useHeldTop(placement === "center");
  return (
    <Overlay
      label={label}
      labelledBy={label === undefined ? titleId : undefined}
      className={cx(held.top === null ? placements[placement] : "items-start p-6", overlayClassName)}
      portal={portal}
      onEscape={onEscape}
      onOutsideClick={onOutsideClick}
    >
      <Card
        ref={held.card}
        variant="elevated"
        className={cx("flex max-h-full w-full flex-col overflow-y-auto bg-secondary", widths[width], paddings[padding], className)}
        style={held.top === null ? undefined : { marginTop: held.top }}
      >
        {header && (
          <div className="flex items-start justify-between gap-3">
            <div className="min-w-0 flex-1">
              <h2 id={titleId} className={cx("break-words font-display font-bold", titleClassName)}>
                {title}
              </h2>
              {subtitle && <p className="text-sm text-secondary">{subtitle}</p>}
            </div>
            {aside}
            {onClose && (
              <button type="button" aria-label="Close" onClick={onClose} className="text-tertiary hover:text-primary">
                ✕
              </button>
            )}
          </div>
        )}
        {children}
      </Card>
    </Overlay>
  );
}
