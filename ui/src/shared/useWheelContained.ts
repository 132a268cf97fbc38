import { useEffect, type RefObject } from "react";

/**
 * Keeps wheel scrolling inside `ref`'s element: the event never reaches the page, and at
 * either end of the element the default scroll is cancelled so the page behind stays put.
 * A native listener, because React attaches wheel handlers as passive and so cannot cancel.
 */
export function useWheelContained(ref: RefObject<HTMLElement | null>, active: boolean) {
  useEffect(() => {
    const el = ref.current;
    if (!active || !el) return;
    const onWheel = (e: WheelEvent) => {
      e.stopPropagation();
      const atTop = el.scrollTop <= 0;
      const atBottom = el.scrollTop + el.clientHeight >= el.scrollHeight - 1;
      if ((e.deltaY < 0 && atTop) || (e.deltaY > 0 && atBottom)) e.preventDefault();
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [ref, active]);
}
