import { useState } from "react";
import { Button } from "../../shared/Button";
import { Modal } from "../../shared/Modal";
import type { Wisp } from "../../shared/records";
import { backupKeyMessage } from "../../shell/linkSettings";
import { session } from "../../shell/ports";
import { getSession, signMessage } from "../../services/walletLink/externalWallet";
import { errorMessage } from "../../shared/errorText";
import { wispsApi } from "../api";

/** What the upload came to, shown in the dialog itself. */
type Outcome = { ok: true; cid: string; wallet: string | null } | { ok: false; text: string };

/** "☁ Backup <name> to IPFS": the wisp, encrypted with the master password, and keyed by the wallet's signature when linked. */
export function IpfsBackupDialog({ wisp, onClose }: { wisp: Wisp; onClose: () => void }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const [uploading, setUploading] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  const backup = async () => {
    if (!userId || password === null) return;
    setUploading(true);
    setOutcome(null);
    try {
      let walletSig = "";
      let wallet: string | null = null;
      const linked = getSession();
      if (linked) {
        try {
          walletSig = await signMessage(backupKeyMessage(), "Wisps is syncing your Wisp to IPFS", linked.topic);
          wallet = linked.address;
        } catch (err) {
          console.log("[IPFS Backup] No wallet sig:", err);
        }
      }
      const answer = await wispsApi.now.syncWispToIpfs(wisp.wisp_id, walletSig);
      if (answer?.success === true) setOutcome({ ok: true, cid: String(answer.ipfs_cid ?? ""), wallet });
      else setOutcome({ ok: false, text: `IPFS backup failed: ${String(answer?.error ?? "")}` });
    } catch (err) {
      setOutcome({ ok: false, text: `IPFS backup failed: ${errorMessage(err)}` });
    } finally {
      setUploading(false);
    }
  };

  return (
    <Modal title={`☁ Backup ${wisp.name} to IPFS`} label="Backup to IPFS" titleClassName="text-lg text-primary" overlayClassName="z-50 bg-black/70" width="md" className="gap-3">
      <p className="text-sm text-secondary">Uploads this Wisp to IPFS, encrypted with your master password.</p>
      <p className="text-xs break-all text-tertiary">
        Stored as wisps/{wisp.name}_{wisp.wisp_id}.enc
      </p>
      {uploading && <p className="text-sm text-accent-primary">Uploading to IPFS...</p>}
      {outcome?.ok === true && (
        <p role="status" className="text-sm break-all whitespace-pre-wrap text-accent-success">
          {`${wisp.name} backed up to IPFS!\n\nCID: ${outcome.cid}\n\n`}
          {outcome.wallet
            ? `It opens with the master password you use now and this wallet: ${outcome.wallet}`
            : "It opens with the master password you use now; no wallet signed it."}
        </p>
      )}
      {outcome?.ok === false && (
        <p role="alert" className="text-sm break-words text-accent-danger">
          {outcome.text}
        </p>
      )}
      <div className="flex justify-end gap-3">
        {outcome?.ok === true ? (
          <Button onClick={onClose}>Done</Button>
        ) : (
          <>
            <Button variant="ghost" onClick={onClose} disabled={uploading}>
              Cancel
            </Button>
            <Button onClick={() => void backup()} disabled={uploading}>
              {uploading ? "Uploading..." : "Backup to IPFS"}
            </Button>
          </>
        )}
      </div>
    </Modal>
  );
}
