import { useState, type FormEvent } from "react";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { Input } from "../shared/Input";
import type { Wisp } from "../shared/records";
import { session } from "../shell/ports";
import { reloadRoster } from "./rosterStore";
import { deleteWisp } from "./wispActions";

interface DeleteWispDialogProps {
  wisp: Wisp;
  onClose: () => void;
}

/** Confirms the deletion of a wisp with the master password, optionally sweeping its funds first. */
export function DeleteWispDialog({ wisp, onClose }: DeleteWispDialogProps) {
  const sessionPassword = session.use((s) => s.password);
  const [sweepAddress, setSweepAddress] = useState("");
  const [password, setPassword] = useState("");
  const [deleting, setDeleting] = useState(false);
  const confirmed = sessionPassword !== null && password === sessionPassword;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!confirmed || deleting) return;
    setDeleting(true);
    await deleteWisp(wisp.wisp_id, password, sweepAddress);
    // Whatever the outcome, the dialog closes and the roster is read again.
    setDeleting(false);
    onClose();
    await reloadRoster();
  };

  return (
    <div role="dialog" aria-modal="true" aria-labelledby="delete-wisp-title" className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-6 backdrop-blur-sm">
      <Card variant="elevated" className="w-full max-w-lg bg-secondary p-6">
        <h2 id="delete-wisp-title" className="font-display text-xl font-bold text-accent-danger">
          ⚠️ Delete Wisp?
        </h2>
        <p className="mt-3 text-sm text-secondary">
          Are you sure you want to delete <strong className="text-accent-danger">{wisp.name}</strong>? This will permanently delete all of its
          data, including memory blocks, relationships, and cryptographic keys. This action cannot be undone.
        </p>
        <form onSubmit={submit} className="mt-5 flex flex-col gap-4">
          <Input
            label="BCH address to sweep remaining funds to (optional):"
            placeholder="bitcoincash:q... (leave empty if no funds)"
            value={sweepAddress}
            onChange={setSweepAddress}
            className="[&_input]:font-mono [&_input]:text-sm"
          />
          <Input
            label="Enter your master password to confirm:"
            type="password"
            placeholder="Master password"
            value={password}
            onChange={setPassword}
            autoFocus
            autoComplete="current-password"
          />
          <div className="flex gap-3">
            <Button variant="secondary" onClick={onClose} className="flex-1">
              Cancel
            </Button>
            <Button type="submit" variant="danger" disabled={!confirmed || deleting} className="flex-1">
              {deleting ? "Deleting..." : "Delete Wisp"}
            </Button>
          </div>
        </form>
      </Card>
    </div>
  );
}
