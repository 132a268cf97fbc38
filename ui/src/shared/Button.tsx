import type { MouseEventHandler, ReactNode } from "react";
import { cx } from "./cx";

export type ButtonVariant = "primary" | "secondary" | "danger" | "ghost";
export type ButtonSize = "sm" | "md" | "lg";

const VARIANT_CLASSES: Record<ButtonVariant, string> = {
  primary: "glass-button-primary",
  secondary: "glass-button-secondary",
  danger: "glass-button-danger",
  ghost: "glass-button border-transparent text-secondary hover:border-glass-border hover:text-primary",
};

const SIZE_CLASSES: Record<ButtonSize, string> = {
  sm: "px-4 py-2 text-sm",
  md: "px-6 py-3 text-base",
  lg: "px-8 py-4 text-lg",
};

export interface ButtonProps {
  children?: ReactNode;
  onClick?: MouseEventHandler<HTMLButtonElement>;
  variant?: ButtonVariant;
  size?: ButtonSize;
  disabled?: boolean;
  /** Shows a spinning ⚙️ and ignores clicks while work runs. */
  loading?: boolean;
  className?: string;
  type?: "button" | "submit" | "reset";
  /** Tooltip. */
  title?: string;
}

export function Button({
  children,
  onClick,
  variant = "primary",
  size = "md",
  disabled = false,
  loading = false,
  className,
  type = "button",
  title,
}: ButtonProps) {
  const inert = disabled || loading;
  return (
    <button
      type={type}
      title={title}
      onClick={onClick}
      disabled={inert}
      aria-busy={loading || undefined}
      className={cx(
        VARIANT_CLASSES[variant],
        SIZE_CLASSES[size],
        "inline-flex items-center justify-center gap-2",
        inert && "cursor-not-allowed opacity-50",
        className,
      )}
    >
      {loading && (
        <span aria-hidden="true" className="inline-block animate-spin">
          ⚙️
        </span>
      )}
      {children}
    </button>
  );
}
