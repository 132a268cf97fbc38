import { useEffect, useState, type RefObject } from "react";

/**
 * Whether the element has come near the screen at least once. A card that asks the backend for
 * something of its own when it appears waits for this, so a long list asks only for the cards on
 * screen and those scrolled to. Where the engine cannot tell, everything counts as seen.
 */
export function useSeen(ref: RefObject<Element | null>, margin = "300px"): boolean {
  const [seen, setSeen] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (seen || !element) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((e) => e.isIntersecting)) return;
        observer.disconnect();
        setSeen(true);
      },
      { rootMargin: margin },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, seen, margin]);
  return seen;
}
