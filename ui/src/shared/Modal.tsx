import { useEffect, useId, type ReactNode } from "react";
import { Card } from "./Card";
import { cx } from "./cx";

const widths = { sm: "max-w-sm", md: "max-w-md", lg: "max-w-lg", xl: "max-w-xl" } as const;
const paddings = { normal: "p-6", roomy: "p-8" } as const;

interface ModalProps {
  title: ReactNode;
  /** A line under the title, such as what the dialog is about. */
  subtitle?: ReactNode;
  children: ReactNode;
  className?: string;
  /** The dialog's accessible name when it differs from the visible title. */
  label?: string;
  /** Size and colour of the title; the default is the plain dialog heading. */
  titleClassName?: string;
  /** Stacking and dimming of the page behind: a few dialogs sit above others or dim harder. */
  overlayClassName?: string;
  width?: keyof typeof widths;
  padding?: keyof typeof paddings;
  /** Shows a ✕ in the corner that calls it. */
  onClose?: () => void;
  /** Called when Escape is pressed while the dialog is open. */
  onEscape?: () => void;
  /** Called on a click on the dimmed page around the card. */
  onOutsideClick?: () => void;
}

/** A centred dialog over a dimmed page. */
export function Modal({
  title,
  subtitle,
  children,
  className,
  label,
  titleClassName = "text-xl text-primary",
  overlayClassName = "z-50 bg-black/70 backdrop-blur-sm",
  width = "lg",
  padding = "normal",
  onClose,
  onEscape,
  onOutsideClick,
}: ModalProps) {
  const titleId = useId();
  useEffect(() => {
    if (!onEscape) return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onEscape();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onEscape]);
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={label}
      aria-labelledby={label === undefined ? titleId : undefined}
      className={cx("fixed inset-0 flex items-center justify-center p-6", overlayClassName)}
      onClick={onOutsideClick && ((e) => e.target === e.currentTarget && onOutsideClick())}
    >
      <Card variant="elevated" className={cx("flex max-h-full w-full flex-col overflow-y-auto bg-secondary", widths[width], paddings[padding], className)}>
        <div className="flex items-start justify-between gap-3">
          <div className="min-w-0">
            <h2 id={titleId} className={cx("break-words font-display font-bold", titleClassName)}>
              {title}
            </h2>
            {subtitle && <p className="text-sm text-secondary">{subtitle}</p>}
          </div>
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
