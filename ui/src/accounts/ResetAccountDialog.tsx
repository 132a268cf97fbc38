import { useState, type FormEvent } from "react";
import { Button } from "../shared/Button";
import { MasterPasswordInput } from "../shared/Input";
import { Modal } from "../shared/Modal";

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
    <Modal title="Reset Account" titleClassName="text-xl text-accent-danger" overlayClassName="z-50 bg-black/80 backdrop-blur-sm" width="sm">
      <p className="mt-3 text-sm text-secondary">
        This deletes the account <span className="text-accent-primary">{userId}</span> and all of its data on this
        computer. Enter its master password to confirm.
      </p>
      <form onSubmit={submit} className="mt-5 flex flex-col gap-4">
        <MasterPasswordInput value={password} onChange={setPassword} />
        <div className="flex gap-3">
          <Button type="submit" variant="danger" disabled={password === ""} loading={busy} className="flex-1">
            Reset Account
          </Button>
          <Button variant="ghost" onClick={onCancel} disabled={busy} className="flex-1">
            Cancel
          </Button>
        </div>
      </form>
    </Modal>
  );
}
