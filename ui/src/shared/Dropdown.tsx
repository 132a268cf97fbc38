import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { cx } from "./cx";
import { useWheelContained } from "./useWheelContained";

export interface DropdownOption {
  value: string;
  label: string;
}

export interface DropdownProps {
  value: string;
  onChange: (value: string) => void;
  options: DropdownOption[];
  className?: string;
  /** Shows the list in place, always open, instead of a button that opens it. */
  expanded?: boolean;
  /** Rows shown before the list scrolls. */
  maxVisible?: number;
  disabled?: boolean;
  placeholder?: string;
}

export const DROPDOWN_ROW_HEIGHT = 28;

/** What the closed list shows: the chosen option's label, else the placeholder, else the first label. */
export function dropdownLabel(value: string, options: DropdownOption[], placeholder?: string): string {
  return options.find((o) => o.value === value)?.label ?? placeholder ?? options[0]?.label ?? "";
}

/** The scroll position that shows row `index` while moving the list as little as possible. */
export function scrollTopToReveal(index: number, scrollTop: number, viewHeight: number): number {
  const top = index * DROPDOWN_ROW_HEIGHT;
  const bottom = top + DROPDOWN_ROW_HEIGHT;
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewHeight) return bottom - viewHeight;
  return scrollTop;
}

export function Dropdown({
  value,
  onChange,
  options,
  className,
  expanded = false,
  maxVisible = 8,
  disabled = false,
  placeholder,
}: DropdownProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const showList = expanded || open;
  const selected = options.findIndex((o) => o.value === value);

  useWheelContained(listRef, showList);

  useEffect(() => {
    const list = listRef.current;
    if (!showList || !list || selected < 0) return;
    list.scrollTop = scrollTopToReveal(selected, list.scrollTop, list.clientHeight);
  }, [showList, selected]);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (e: MouseEvent) => {
      if (!rootRef.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [open]);

  const step = (to: number) => {
    const next = Math.min(Math.max(to, 0), options.length - 1);
    if (next >= 0 && next !== selected) onChange(options[next].value);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (disabled) return;
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        if (showList) step(selected + 1);
        else setOpen(true);
        break;
      case "ArrowUp":
        e.preventDefault();
        step(selected - 1);
        break;
      case "Enter":
      case " ":
        // Handled here rather than by the button's own activation, so it toggles once.
        if (expanded) return;
        e.preventDefault();
        setOpen((o) => !o);
        break;
      case "Escape":
        if (open) setOpen(false);
        break;
    }
  };

  const list = (
    <ul
      ref={listRef}
      role="listbox"
      aria-disabled={disabled || undefined}
      className={cx(
        "overflow-y-auto rounded-lg",
        expanded ? "border border-glass-border" : "absolute top-full right-0 left-0 z-50 mt-0.5 shadow-lg shadow-black/50",
      )}
      style={{
        maxHeight: Math.min(maxVisible, options.length) * DROPDOWN_ROW_HEIGHT,
        backgroundColor: "rgba(20, 20, 35, 0.97)",
      }}
    >
      {options.map((o, i) => (
        <li
          key={o.value}
          role="option"
          aria-selected={i === selected}
          style={{ height: DROPDOWN_ROW_HEIGHT }}
          className={cx(
            "flex cursor-pointer items-center truncate px-3 text-sm",
            i === selected ? "bg-accent-primary/20 text-accent-primary" : "text-secondary hover:bg-accent-primary/10",
          )}
          onClick={() => {
            if (disabled) return;
            onChange(o.value);
            setOpen(false);
          }}
        >
          {o.label}
        </li>
      ))}
    </ul>
  );

  if (expanded) {
    return (
      <div ref={rootRef} tabIndex={disabled ? -1 : 0} onKeyDown={onKeyDown} className={cx("outline-none", className)}>
        {list}
      </div>
    );
  }

  return (
    <div ref={rootRef} className={cx("relative", className)}>
      <button
        type="button"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={onKeyDown}
        // Some engines activate a button on the Space key's release; the key was handled on press.
        onKeyUp={(e) => e.key === " " && e.preventDefault()}
        className={cx(
          "flex w-full items-center justify-between gap-2 rounded-lg border border-glass-border bg-tertiary px-3 py-1.5 text-left text-sm text-primary",
          disabled && "cursor-not-allowed opacity-50",
        )}
      >
        <span className="truncate">{dropdownLabel(value, options, placeholder)}</span>
        <span aria-hidden="true" className={cx("transition-transform", open && "rotate-180")}>
          ▾
        </span>
      </button>
      {open && list}
    </div>
  );
}
