import { useCallback, useEffect, useRef, useState } from "react";

export type ToastKind = "success" | "error";
export type ShowToast = (message: string, kind?: ToastKind) => void;

const SHOWN_MS = 2000;
const LEAVING_MS = 200;

/** Drops one leading ✅ or ❌ mark, and the white space after it, from a message. */
export function withoutMark(message: string): string {
  return message.replace(/^(✅|❌)\s*/u, "");
}

interface Shown {
  id: number;
  message: string;
  kind: ToastKind;
  leaving: boolean;
}

/** The screen's one toast: a new message replaces the current one and starts its own time. */
export function useToast(): [Shown | null, ShowToast] {
  const [shown, setShown] = useState<Shown | null>(null);
  const timers = useRef<number[]>([]);
  const clear = () => {
    timers.current.forEach((t) => window.clearTimeout(t));
    timers.current = [];
  };
  useEffect(() => clear, []);
  const show = useCallback<ShowToast>((message, kind = "success") => {
    clear();
    const id = Date.now() + Math.random();
    setShown({ id, message: withoutMark(message), kind, leaving: false });
    timers.current.push(
      window.setTimeout(() => setShown((s) => (s && s.id === id ? { ...s, leaving: true } : s)), SHOWN_MS),
      window.setTimeout(() => setShown((s) => (s && s.id === id ? null : s)), SHOWN_MS + LEAVING_MS),
    );
  }, []);
  return [shown, show];
}

export function Toast({ shown }: { shown: Shown | null }) {
  if (!shown) return null;
  const colour = shown.kind === "error" ? "#ff3366" : "#00ff88";
  return (
    <div
      role={shown.kind === "error" ? "alert" : "status"}
      data-toast={shown.kind}
      className="pointer-events-none fixed left-1/2 top-1/2 z-50 flex max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 items-center gap-2 rounded-xl border px-5 py-3 font-medium"
      style={{
        color: colour,
        background: `${colour}26`,
        borderColor: `${colour}4d`,
        opacity: shown.leaving ? 0 : 1,
        transform: `translate(-50%, -50%) scale(${shown.leaving ? 0.95 : 1})`,
        transition: "opacity 0.2s ease-out, transform 0.2s ease-out",
      }}
    >
      <span>{shown.kind === "error" ? "✕" : "✓"}</span>
      <span className="min-w-0 break-words">{shown.message}</span>
    </div>
  );
}
