import { useState } from "react";
import { Button } from "../../shared/Button";
import { errorText } from "../../shared/errorText";
import { Modal } from "../../shared/Modal";
import type { Wisp } from "../../shared/records";
import { wispsApi } from "../api";

interface ResetWispDialogProps {
  wisp: Wisp;
  notify: (text: string) => void;
  onClose: () => void;
  /**
   * After a successful reset: the views drop what they showed of the wisp. Loading the whole page
   * again would forget the session's password and so sign the user out.
   */
  onReset: () => void;
}

/** Confirms the reset of a wisp to a fresh state. */
export function ResetWispDialog({ wisp, notify, onClose, onReset }: ResetWispDialogProps) {
  const [resetting, setResetting] = useState(false);
  const reset = async () => {
    setResetting(true);
    try {
      const r = await wispsApi.now.resetWisp(wisp.wisp_id);
      if (r?.success === true) onReset();
      else notify(`Failed to reset wisp: ${String(r?.error ?? "")}`);
    } catch (err) {
      notify(`Failed to reset wisp: ${errorText(err)}`);
    } finally {
      setResetting(false);
      onClose();
    }
  };
  return (
    <Modal title={`Reset ${wisp.name}?`}>
      <div className="mt-3 text-sm text-secondary">
        <p>This will reset the wisp to a fresh state (like a new save slot).</p>
        <p className="mt-2 font-semibold text-accent-danger">The following will be DELETED:</p>
        <ul className="ml-5 list-disc">
          <li>All conversation blocks (except genesis)</li>
          <li>All relationships and evaluations</li>
          <li>All skill progress and history</li>
          <li>Semantic search index</li>
          <li>Snapshots and audio cache</li>
        </ul>
        <p className="mt-2">The genesis block, NFT info, and cryptographic identity will be preserved.</p>
      </div>
      <div className="mt-5 flex gap-3">
        <Button variant="secondary" className="flex-1" disabled={resetting} onClick={onClose}>
          Cancel
        </Button>
        <Button variant="danger" className="flex-1" disabled={resetting} onClick={reset}>
          {resetting ? "Resetting..." : "Reset Wisp"}
        </Button>
      </div>
    </Modal>
  );
}
