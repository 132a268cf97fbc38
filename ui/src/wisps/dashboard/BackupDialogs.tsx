import { useEffect, useState } from "react";
import { Button } from "../../shared/Button";
import { BACKUP_OPENS_WITH } from "../../shared/backupTexts";
import { errorText } from "../../shared/errorText";
import { Modal } from "../../shared/Modal";
import { saveDialog } from "../../shell/os/dialog";
import { session } from "../../shell/ports";
import { getSession, onSessionsChange } from "../../services/walletLink/externalWallet";
import { proposedBackupPath } from "./backupPath";
import { BACKUP_FILTER } from "./RestoreDialog";
import { wispsApi } from "../api";

/** The address of the connected wallet, which signs (and so seals) a backup made now; null without one. */
function useSigningWallet(): string | null {
  const [address, setAddress] = useState(() => getSession()?.address ?? null);
  useEffect(() => onSessionsChange((sessions) => setAddress(sessions[0]?.address ?? null)), []);
  return address;
}

/** "☁ IPFS Backup": uploads the whole account to IPFS now. */
export function IpfsBackupDialog({ running, lastSync, onBackup, onClose }: { running: boolean; lastSync: Date | null; onBackup: () => void; onClose: () => void }) {
  const wallet = useSigningWallet();
  return (
    <Modal title="☁ IPFS Backup">
      <div className="mt-3 flex flex-col gap-2 text-sm text-secondary">
        <p>Upload all Wisps + account credentials to IPFS via Pinata. Each Wisp gets its own folder. One CID to restore everything.</p>
        <p>The upload is encrypted with your master password.</p>
        <p aria-label="Restore needs" className="rounded border border-accent-warning/40 p-2 text-primary">
          {wallet ? (
            <>
              To restore it you will need your master password and this wallet, which signs the backup:{" "}
              <span className="font-mono break-all">{wallet}</span>. No other wallet can open it.
            </>
          ) : (
            "To restore it you will need your master password. No wallet is connected, so the backup is not tied to a wallet."
          )}{" "}
          {BACKUP_OPENS_WITH}
        </p>
        {running && <p className="text-accent-primary">Uploading to IPFS...</p>}
        {lastSync && <p>Last sync: {lastSync.toLocaleString()}</p>}
      </div>
      <div className="mt-5 flex gap-3">
        <Button variant="secondary" className="flex-1" disabled={running} onClick={onClose}>
          Cancel
        </Button>
        <Button className="flex-1" disabled={running} onClick={onBackup}>
          {running ? "Uploading..." : "Backup Now"}
        </Button>
      </div>
    </Modal>
  );
}

/** "Backup": the whole account to an encrypted file the user chooses. */
export function FileBackupDialog({ notify, onClose }: { notify: (text: string) => void; onClose: () => void }) {
  const [running, setRunning] = useState(false);
  const create = async () => {
    const { userId, password } = session.get();
    if (!password) return;
    const path = await saveDialog({ title: "Save Account Backup", defaultPath: await proposedBackupPath(userId), filters: BACKUP_FILTER }).catch(() => null);
    if (!path) return;
    setRunning(true);
    try {
      try {
        const cleaned = await wispsApi.now.cleanupIncompleteWisps();
        if (typeof cleaned?.deleted_count === "number" && cleaned.deleted_count > 0)
          console.log(`Removed ${cleaned.deleted_count} incomplete wisp directories before backup`);
      } catch (err) {
        console.log("Cleanup before backup failed (non-fatal):", err);
      }
      const r = await wispsApi.now.exportAccountBackup(path);
      if (r?.success === true) {
        notify(`Account backup saved!\n\n${String(r.wisp_count ?? 0)} Wisp(s) exported to:\n${String(r.file_path ?? path)}`);
        onClose();
      } else notify(`Backup failed: ${String(r?.error ?? "")}`);
    } catch (err) {
      console.log("Backup failed:", err);
      notify(`Backup failed: ${errorText(err)}`);
    } finally {
      setRunning(false);
    }
  };
  return (
    <Modal title="Backup">
      <p className="mt-3 text-sm text-secondary">
        Export your entire account (credentials + all Wisps) to a portable <code>.wisp-backup</code> file. Encrypted with your master password. Wallet
        signature required to restore.
      </p>
      {/* The file is sealed with the password alone: any wallet the restore is signed with opens it. */}
      <p aria-label="Restore needs" className="mt-2 rounded border border-accent-warning/40 p-2 text-sm text-primary">
        To restore it you will need your master password. A backup file is not tied to a wallet: the restore asks for a signature, which any wallet
        you connect can give. {BACKUP_OPENS_WITH}
      </p>
      <div className="mt-5 flex gap-3">
        <Button variant="secondary" className="flex-1" disabled={running} onClick={onClose}>
          Cancel
        </Button>
        <Button className="flex-1" disabled={running} onClick={create}>
          {running ? "Backing up..." : "Create Backup"}
        </Button>
      </div>
    </Modal>
  );
}
