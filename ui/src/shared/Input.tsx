import { useId, type KeyboardEventHandler } from "react";
import { cx } from "./cx";

export interface InputProps {
  label?: string;
  placeholder?: string;
  type?: string;
  value: string;
  onChange?: (value: string) => void;
  /** Shown under the field in the danger colour; also marks the field invalid. */
  error?: string | null;
  disabled?: boolean;
  className?: string;
  autoFocus?: boolean;
  onKeyDown?: KeyboardEventHandler<HTMLInputElement>;
  readOnly?: boolean;
  autoComplete?: string;
}

/** A labelled glass text field with its error line. */
export function Input({
  label,
  placeholder,
  type = "text",
  value,
  onChange,
  error,
  disabled = false,
  className,
  autoFocus = false,
  onKeyDown,
  readOnly,
  autoComplete,
}: InputProps) {
  const id = useId();
  const errorId = `${id}-error`;
  return (
    <div className={cx("flex flex-col gap-2", className)}>
      {label && (
        <label htmlFor={id} className="text-sm font-medium text-secondary">
          {label}
        </label>
      )}
      <input
        id={id}
        type={type}
        value={value}
        placeholder={placeholder}
        disabled={disabled}
        readOnly={readOnly}
        autoFocus={autoFocus}
        autoComplete={autoComplete}
        onKeyDown={onKeyDown}
        onChange={(e) => onChange?.(e.target.value)}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? errorId : undefined}
        className={cx(
          "glass-input w-full outline-none focus:ring-2",
          error ? "border-accent-danger focus:ring-accent-danger/50" : "focus:ring-accent-primary/40",
          disabled && "opacity-50",
        )}
      />
      {error && (
        <p id={errorId} className="text-sm text-accent-danger">
          {error}
        </p>
      )}
    </div>
  );
}

/** The field where the signed-in user gives their master password again to confirm or unlock. */
export function MasterPasswordInput({ label, value, onChange }: { label?: string; value: string; onChange: (value: string) => void }) {
  return <Input label={label} type="password" placeholder="Master password" value={value} onChange={onChange} autoFocus autoComplete="current-password" />;
}
