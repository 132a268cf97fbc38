import { useEffect, useRef, useState, type ReactNode } from "react";
import { FloatingTip, type TipAnchor } from "./FloatingTip";

/** How long the pointer rests on a control before its tip shows. */
export const TIP_DELAY_MS = 600;

/**
 * A control's tip drawn by the page in place of the engine's own: the engine's stayed on screen
 * over whatever took the control's place (a flipped card, a field opened by the control) until
 * the pointer moved. This one goes when the control is pressed, left, changed or gone.
 * Spread `tipProps` on the control and render `tip` beside it.
 */
export function useTip(text: string): { tipProps: { onMouseEnter: (e: { currentTarget: Element }) => void; onMouseLeave: () => void; onPointerDown: () => void; onKeyDown: () => void }; tip: ReactNode } {
  const [anchor, setAnchor] = useState<TipAnchor | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const hide = () => {
    clearTimeout(timer.current);
    setAnchor(null);
  };
  // A new text is another control's (or the same one changed): the old tip goes; so it does with the control.
  useEffect(() => hide, [text]);
  const tipProps = {
    onMouseEnter: (e: { currentTarget: Element }) => {
      const el = e.currentTarget;
      clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        if (!el.isConnected) return;
        const r = el.getBoundingClientRect();
        setAnchor({ top: r.top, bottom: r.bottom, left: r.left, right: r.right });
      }, TIP_DELAY_MS);
    },
    onMouseLeave: hide,
    onPointerDown: hide,
    onKeyDown: hide,
  };
  return { tipProps, tip: anchor && text ? <FloatingTip anchor={anchor}>{text}</FloatingTip> : null };
}
