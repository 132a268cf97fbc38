import type { ReactNode } from "react";
import { cx } from "./cx";

/** A view that stays mounted while hidden, so its state and work go on. */
export function Layer({ shown, label, children }: { shown: boolean; label?: string; children: ReactNode }) {
  return (
    <div
      aria-label={label}
      aria-hidden={!shown || undefined}
      inert={!shown}
      className={cx("absolute inset-0 overflow-hidden", shown ? "z-10 opacity-100" : "pointer-events-none z-0 opacity-0")}
    >
      {children}
    </div>
  );
}
