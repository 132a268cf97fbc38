import { type ReactNode, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

/** The part of the window a tip points at (a point has no width or height). */
export interface TipAnchor {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

const MARGIN = 8;

/**
 * Where a tip of `size` goes for `anchor` so that it stays inside the window `view`: centred
 * above it, else below it, moved in from the edges; a tip larger than the window starts at its
 * top left margin.
 */
export function tipPlace(anchor: TipAnchor, size: { width: number; height: number }, view: { width: number; height: number }): { top: number; left: number } {
  const centre = (anchor.left + anchor.right) / 2;
  const left = Math.max(MARGIN, Math.min(centre - size.width / 2, view.width - size.width - MARGIN));
  const above = anchor.top - MARGIN - size.height;
  const below = anchor.bottom + MARGIN;
  const top = above >= MARGIN ? above : below + size.height <= view.height - MARGIN ? below : Math.max(MARGIN, view.height - size.height - MARGIN);
  return { top: Math.round(top), left: Math.round(left) };
}

/**
 * A tip drawn over everything, placed inside the window: a tip drawn inside its owner (a zoomed
 * map, a chart near the window's edge) was cut at the window's right edge.
 */
export function FloatingTip({ anchor, children }: { anchor: TipAnchor; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  useLayoutEffect(() => {
    const tip = ref.current;
    if (!tip) return;
    setPlace(tipPlace(anchor, { width: tip.offsetWidth, height: tip.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);
  return createPortal(
    <div
      ref={ref}
      role="tooltip"
      className="pointer-events-none fixed z-50 w-max max-w-xs rounded bg-black/90 px-2 py-1 text-xs text-white"
      // Measured out of sight first, then placed.
      style={place ?? { top: 0, left: 0, visibility: "hidden" }}
    >
      {children}
    </div>,
    document.body,
  );
}
