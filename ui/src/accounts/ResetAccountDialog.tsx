import { useState, type FormEvent } from "react";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { Input } from "../shared/Input";

interface ResetAccountDialogProps {
  userId: string;
  onConfirm: (password: string) => Promise<void>;
  onCancel: () => void;
}

/** Asks for the account's master password before the account is deleted for good. */
export function ResetAccountDialog({ userId, onConfirm, onCancel }: ResetAccountDialogProps) {
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (password === "" || busy) return;
    setBusy(true);
    try {
      await onConfirm(password);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div role="dialog" aria-modal="true" aria-labelledby="reset-title" className="fixed inset-0 z-50 flex items-center justify-center bg-black/80 p-6 backdrop-blur-sm">
      <Card variant="elevated" className="w-full max-w-sm bg-secondary p-6">
        <h2 id="reset-title" className="font-display text-xl font-bold text-accent-danger">
          Reset Account
        </h2>
        <p className="mt-3 text-sm text-secondary">
          This deletes the account <span className="text-accent-primary">{userId}</span> and all of its data on this
          computer. Enter its master password to confirm.
        </p>
        <form onSubmit={submit} className="mt-5 flex flex-col gap-4">
          <Input type="password" placeholder="Master password" value={password} onChange={setPassword} autoFocus autoComplete="current-password" />
          <div className="flex gap-3">
            <Button type="submit" variant="danger" disabled={password === ""} loading={busy} className="flex-1">
              Reset Account
            </Button>
            <Button variant="ghost" onClick={onCancel} disabled={busy} className="flex-1">
              Cancel
            </Button>
          </div>
        </form>
      </Card>
    </div>
  );
}
