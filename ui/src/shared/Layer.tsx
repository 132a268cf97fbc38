import { useState, type ReactNode } from "react";
import { cx } from "./cx";

/**
 * A view that stays mounted while hidden, so its state and work go on. A `lazy` one builds its
 * content only when it is first shown (a view nobody opened has no state or work to keep, and
 * building every view at once makes the first screen wait for all of them).
 */
export function Layer({ shown, label, lazy = false, children }: { shown: boolean; label?: string; lazy?: boolean; children: ReactNode }) {
  const [built, setBuilt] = useState(shown || !lazy);
  if (shown && !built) setBuilt(true);
  return (
    <div
      aria-label={label}
      aria-hidden={!shown || undefined}
      inert={!shown}
      className={cx("absolute inset-0 overflow-hidden", shown ? "z-10 opacity-100" : "pointer-events-none z-0 opacity-0")}
    >
      {built || shown ? children : null}
    </div>
  );
}
