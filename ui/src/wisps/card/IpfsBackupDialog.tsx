import { useState } from "react";
import { Button } from "../../shared/Button";
import { Modal } from "../../shared/Modal";
import type { Wisp } from "../../shared/records";
import { linkSettings } from "../../shell/linkSettings";
import { session } from "../../shell/ports";
import { getSession, signMessage } from "../../services/walletLink/externalWallet";
import { errorMessage } from "../../shared/errorText";
import { wispsApi } from "../api";


/** "☁ Backup <name> to IPFS": the wisp, encrypted with the master password, and keyed by the wallet's signature when linked. */
export function IpfsBackupDialog({ wisp, onClose }: { wisp: Wisp; onClose: () => void }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const [uploading, setUploading] = useState(false);

  const backup = async () => {
    if (!userId || password === null) return;
    setUploading(true);
    try {
      let walletSig = "";
      const linked = getSession();
      if (linked) {
        try {
          walletSig = await signMessage(linkSettings().backupKeyMessage, "Wisps is syncing your Wisp to IPFS", linked.topic);
        } catch (err) {
          console.log("[IPFS Backup] No wallet sig:", err);
        }
      }
      const answer = await wispsApi.now.syncWispToIpfs(wisp.wisp_id, walletSig);
      if (answer?.success === true) {
        window.alert(`${wisp.name} backed up to IPFS!\n\nCID: ${String(answer.ipfs_cid ?? "")}`);
        onClose();
      } else {
        window.alert(`IPFS backup failed: ${String(answer?.error ?? "")}`);
      }
    } catch (err) {
      window.alert(`IPFS backup failed: ${errorMessage(err)}`);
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
      <div className="flex justify-end gap-3">
        <Button variant="ghost" onClick={onClose} disabled={uploading}>
          Cancel
        </Button>
        <Button onClick={() => void backup()} disabled={uploading}>
          {uploading ? "Uploading..." : "Backup to IPFS"}
        </Button>
      </div>
    </Modal>
  );
}
