import { useRef } from "react";

/** A box that holds the newest `value` given, for timers and callbacks that outlive the render that set them up. */
export function useLatest<T>(value: T) {
  const box = useRef(value);
  box.current = value;
  return box;
}
