import type { ReactNode } from "react";
import { Card } from "../../shared/Card";
import { cx } from "../../shared/cx";
import { stepLabel } from "./steps";

interface WizardFrameProps {
  steps: readonly string[];
  current: number;
  error: string | null;
  onDismissError: () => void;
  busy: boolean;
  children: ReactNode;
}

/** The wizard's card: the progress row, the error banner and the busy overlay around a step. */
export function WizardFrame({ steps, current, error, onDismissError, busy, children }: WizardFrameProps) {
  return (
    <main className="flex h-full items-center justify-center overflow-y-auto bg-primary p-6">
      <Card className="relative w-full max-w-2xl p-8">
        <ol aria-label="Progress" className="mb-8 flex items-center justify-between gap-2">
          {steps.map((step, i) => (
            <li key={step} aria-current={i === current ? "step" : undefined} className={cx("flex items-center gap-2 text-sm", i <= current ? "text-accent-primary" : "text-tertiary")}>
              <span className={cx("flex h-7 w-7 items-center justify-center rounded-full border", i <= current ? "border-accent-primary bg-accent-primary/15" : "border-glass-border")}>
                {i < current ? "✓" : i + 1}
              </span>
              {stepLabel(step)}
            </li>
          ))}
        </ol>
        {error && (
          <div role="alert" className="mb-6 flex items-start gap-3 rounded-lg border border-accent-danger/30 bg-accent-danger/10 p-3 text-sm text-accent-danger">
            <span aria-hidden="true">⚠</span>
            <span className="flex-1 break-words">{error}</span>
            <button type="button" aria-label="Dismiss" onClick={onDismissError} className="cursor-pointer px-1">
              ×
            </button>
          </div>
        )}
        {children}
        {busy && (
          <div className="absolute inset-0 flex items-center justify-center rounded-xl bg-primary/70">
            <p role="status" className="font-cyber text-lg text-accent-primary">
              Processing...
            </p>
          </div>
        )}
      </Card>
    </main>
  );
}
