import type { CSSProperties, MouseEventHandler, ReactNode, Ref } from "react";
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
  ref?: Ref<HTMLDivElement>;
}

/** The glass surface every screen groups its content on. */
export function Card({ children, className, variant = "default", onClick, onMouseDown, style, ref }: CardProps) {
  return (
    <div ref={ref} className={cx(VARIANT_CLASSES[variant], className)} onClick={onClick} onMouseDown={onMouseDown} style={style}>
      {children}
    </div>
  );
}
