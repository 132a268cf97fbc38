import { useEffect, useState } from "react";
import { Button } from "../shared/Button";
import { PASSWORD_CHANGE_AND_BACKUPS } from "../shared/backupTexts";
import { errorText } from "../shared/errorText";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";

export interface AutoLock {
  enabled: boolean;
  minutes: number;
  set(enabled: boolean, minutes: number): void;
}

const MINUTES = [5, 10, 15, 30];

/** The page's own checks, in order; the first failure's text, or null. */
export function passwordChangeProblem(current: string, next: string, confirm: string): string | null {
  if (next !== confirm) return "New passwords do not match.";
  if (next.length < 8) return "New password must be at least 8 characters.";
  if (next === current) return "New password must be different from current password.";
  return null;
}

interface Props {
  autoLock: AutoLock;
  /** The session follows the new password, so later commands and unlocking use it. */
  onPasswordChanged: (password: string) => void;
}

export function SecurityCard({ autoLock, onPasswordChanged }: Props) {
  const api = useSettingsApi();
  const [fields, setFields] = useState({ current: "", next: "", confirm: "" });
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [busy, setBusy] = useState(false);
  // The card outlives a lock: what it said before the lock is old news after the unlock.
  const locked = session.use((s) => s.isLocked);
  useEffect(() => {
    if (!locked) return;
    setError("");
    setSuccess("");
  }, [locked]);

  const change = async () => {
    setError("");
    setSuccess("");
    const problem = passwordChangeProblem(fields.current, fields.next, fields.confirm);
    if (problem) return setError(problem);
    setBusy(true);
    try {
      const answer = await api.changeMasterPassword(fields.current, fields.next);
      if (answer?.success === true) {
        onPasswordChanged(fields.next);
        setSuccess(`Password changed successfully. ${String(answer.re_encrypted_count ?? 0)} items re-encrypted.`);
        setFields({ current: "", next: "", confirm: "" });
      } else {
        setError(typeof answer?.error === "string" && answer.error ? answer.error : "Password change failed.");
      }
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const field = (key: keyof typeof fields, placeholder: string) => (
    <input
      type="password"
      aria-label={placeholder}
      placeholder={placeholder}
      className="glass-input text-sm"
      value={fields[key]}
      onChange={(e) => setFields((f) => ({ ...f, [key]: e.target.value }))}
    />
  );

  return (
    <>
      <p className="text-sm text-secondary">Configure security features to protect your Wisps and data.</p>
      <div className="flex items-center justify-between">
        <div>
          <div className="font-medium">Auto-Lock</div>
          <div className="text-xs text-tertiary">Lock the app after a period of inactivity</div>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={autoLock.enabled}
          aria-label="Auto-Lock"
          className={`relative h-6 w-11 rounded-full transition-colors ${autoLock.enabled ? "bg-[#00ff88]/70" : "bg-bg-quaternary"}`}
          onClick={() => autoLock.set(!autoLock.enabled, autoLock.minutes)}
        >
          <span className={`absolute top-0.5 h-5 w-5 rounded-full bg-white transition-all ${autoLock.enabled ? "left-5" : "left-0.5"}`} />
        </button>
      </div>
      {autoLock.enabled && (
        <div className="flex flex-col gap-2 text-sm">
          <span>Lock after inactivity:</span>
          <div className="flex gap-2">
            {MINUTES.map((m) => (
              <Button key={m} size="sm" variant={autoLock.minutes === m ? "primary" : "secondary"} onClick={() => autoLock.set(autoLock.enabled, m)}>
                {m} min
              </Button>
            ))}
          </div>
          <span className="text-xs text-tertiary">You'll need to enter your password to unlock</span>
        </div>
      )}
      <hr className="border-glass-border" />
      <div className="flex flex-col gap-2">
        <div className="font-medium">Change Master Password</div>
        <p className="text-xs text-tertiary">Re-encrypts all account data and Wisp keys with the new password.</p>
        <p className="text-xs text-accent-warning">{PASSWORD_CHANGE_AND_BACKUPS}</p>
        {field("current", "Current password")}
        {field("next", "New password (min 8 characters)")}
        {field("confirm", "Confirm new password")}
        {error && <p className="text-sm text-accent-danger">{error}</p>}
        {success && <p className="text-sm text-[#00ff88]">{success}</p>}
        <Button size="sm" loading={busy} disabled={!fields.current || !fields.next || !fields.confirm} onClick={() => void change()}>
          {busy ? "Changing..." : "Change Password"}
        </Button>
      </div>
    </>
  );
}
