import { useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { cx } from "./cx";
import { useWindowKeys } from "./useWindowKeys";

export interface OverlayProps {
  children: ReactNode;
  /** Stacking, dimming and where the content sits; the layer itself covers the window. */
  className?: string;
  /** A dialog holds the user until it is answered; an alert only shows a message over the page. */
  role?: "dialog" | "alert";
  /** The accessible name, when no element inside names it. */
  label?: string;
  /** The id of the element inside that names it. */
  labelledBy?: string;
  /** Called when Escape is pressed while it is shown. */
  onEscape?: () => void;
  /** Called on a click on the layer around the content. */
  onOutsideClick?: () => void;
  /** Drawn into the page's body, out of any clipped or transformed box it is opened from. */
  portal?: boolean;
}

/** A layer over the whole window that holds a dialog or a message above the page. */
export function Overlay({ children, className, role = "dialog", label, labelledBy, onEscape, onOutsideClick, portal = false }: OverlayProps) {
  // A press that starts inside (selecting text, ticking a box) and is let go outside is no click
  // outside: the browser reports its click on the layer all the same.
  const pressedInside = useRef(false);
  useWindowKeys(onEscape !== undefined, (e) => e.key === "Escape" && onEscape?.());
  const layer = (
    <div
      role={role}
      aria-modal={role === "dialog" ? "true" : undefined}
      aria-label={label}
      aria-labelledby={labelledBy}
      className={cx("fixed inset-0 flex justify-center", className)}
      onMouseDown={onOutsideClick && ((e) => void (pressedInside.current = e.target !== e.currentTarget))}
      onClick={
        onOutsideClick &&
        ((e) => {
          const outside = e.target === e.currentTarget && !pressedInside.current;
          pressedInside.current = false;
          if (outside) onOutsideClick();
        })
      }
    >
      {children}
    </div>
  );
  return portal ? createPortal(layer, document.body) : layer;
}
