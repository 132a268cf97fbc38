import type { CSSProperties, MouseEventHandler, ReactNode } from "react";
import { cx } from "./cx";

export type CardVariant = "default" | "elevated" | "interactive";

const VARIANT_CLASSES: Record<CardVariant, string> = {
  default: "glass-card",
  elevated: "glass-card shadow-glass-hover",
  interactive: "glass-card glass-card-hover cursor-pointer",
};

export interface CardProps {
  children?: ReactNode;
  className?: string;
  variant?: CardVariant;
  onClick?: MouseEventHandler<HTMLDivElement>;
  onMouseDown?: MouseEventHandler<HTMLDivElement>;
  style?: CSSProperties;
}

/** The glass surface every screen groups its content on. */
export function Card({ children, className, variant = "default", onClick, onMouseDown, style }: CardProps) {
  return (
    <div className={cx(VARIANT_CLASSES[variant], className)} onClick={onClick} onMouseDown={onMouseDown} style={style}>
      {children}
    </div>
  );
}
