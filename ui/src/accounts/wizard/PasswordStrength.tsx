import { cx } from "../../shared/cx";
import { passwordStrength, STRENGTH_LABELS } from "./accountRules";

const BAR_COLOURS = ["bg-accent-danger", "bg-accent-danger", "bg-accent-warning", "bg-accent-primary", "bg-accent-primary"];

/** Four bars, as many lit as the password's score, and the score's name. */
export function PasswordStrength({ password }: { password: string }) {
  const score = passwordStrength(password);
  return (
    <div className="flex items-center gap-3 text-xs text-tertiary">
      <div aria-hidden="true" className="flex flex-1 gap-1">
        {[0, 1, 2, 3].map((i) => (
          <span key={i} className={cx("h-1 flex-1 rounded-full", i < score ? BAR_COLOURS[score] : "bg-quaternary")} />
        ))}
      </div>
      <span>Password strength: {STRENGTH_LABELS[score]}</span>
    </div>
  );
}
