import { useEffect } from "react";
import { useLatest } from "./useLatest";

/** Keys heard wherever the focus is, while `active`; `onKey` is always the newest one given. */
export function useWindowKeys(active: boolean, onKey: (e: KeyboardEvent) => void) {
  const latest = useLatest(onKey);
  useEffect(() => {
    if (!active) return;
    const heard = (e: KeyboardEvent) => latest.current(e);
    window.addEventListener("keydown", heard);
    return () => window.removeEventListener("keydown", heard);
  }, [active]);
}
