import { useEffect, type ReactNode } from "react";
import { Card } from "./Card";
import { cx } from "./cx";

interface ModalProps {
  title: ReactNode;
  children: ReactNode;
  className?: string;
  /** Shows a ✕ in the corner that calls it. */
  onClose?: () => void;
  /** Called when Escape is pressed while the dialog is open. */
  onEscape?: () => void;
}

/** A centred dialog over a dimmed page. */
export function Modal({ title, children, className, onClose, onEscape }: ModalProps) {
  useEffect(() => {
    if (!onEscape) return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onEscape();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onEscape]);
  return (
    <div role="dialog" aria-modal="true" aria-label={typeof title === "string" ? title : undefined} className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-6 backdrop-blur-sm">
      <Card variant="elevated" className={cx("flex max-h-full w-full max-w-lg flex-col overflow-y-auto bg-secondary p-6", className)}>
        <div className="flex items-start justify-between gap-3">
          <h2 className="min-w-0 break-words font-display text-xl font-bold text-primary">{title}</h2>
          {onClose && (
            <button type="button" aria-label="Close" onClick={onClose} className="text-tertiary hover:text-primary">
              ✕
            </button>
          )}
        </div>
        {children}
      </Card>
    </div>
  );
}
