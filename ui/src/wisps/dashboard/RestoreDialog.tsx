import { useState } from "react";
import { Button } from "../../shared/Button";
import { errorText } from "../../shared/errorText";
import { Input } from "../../shared/Input";
import { Modal } from "../../shared/Modal";
import { openDialog } from "../../shell/os/dialog";
import { session } from "../../shell/ports";
import { IpfsSourcePicker, useIpfsSource, type IpfsSourceTexts } from "../../services/restore/IpfsSource";
import { alreadyHere, heldElsewhereText, kilobytes } from "../../services/restore/restoreData";
import { WalletProof, type WalletProofValue } from "../../services/walletLink/WalletProof";
import { ProgressSteps } from "../../services/restore/ProgressSteps";
import { wispsApi } from "../api";

// A backup to IPFS made while a wallet was connected is sealed with that wallet's signature as
// well; a backup file never is.
const RESTORE_NEEDS =
  "A restore needs the master password the backup was made with, even if it was changed since, and, for an IPFS backup made while a wallet was connected, that same wallet (its address is shown when the backup is made). A backup file is not tied to a wallet.";

type Source = "local" | "ipfs";

interface RestoreDialogProps {
  pinataConfigured: boolean;
  notify: (text: string) => void;
  onClose: () => void;
  /** After wisps came back: read the roster again. */
  onRestored: () => void;
}

export const BACKUP_FILTER = [{ name: "Wisp Backup", extensions: ["wisp-backup"] }];

const lastSegment = (path: string) => path.split(/[/\\]/).pop() ?? path;

const DASHBOARD_TEXTS: IpfsSourceTexts = {
  modes: { jwt: "Pinata Account", cid: "Direct CID", scan: "Scan Wallet" },
  tokenLabel: "Pinata JWT",
  list: "List Backups",
  listing: "Listing...",
  backupDetails: (b) => `${b.date ? new Date(b.date).toLocaleString() : "Unknown date"} · ${kilobytes(b.sizeBytes).replace(" KB", "KB")}`,
  cidPlaceholder: "Qm... or bafyb...",
  connectFirst: "Connect your wallet using the section below, then scan.",
  scanFailed: (detail) => `Scan failed: ${detail}`,
  allImported: " — all already imported",
};

/** "Restore from Backup": a backup file, an IPFS backup (Pinata listing or CID) or the wisps of the user's wallet. */
export function RestoreDialog({ pinataConfigured, notify, onClose, onRestored }: RestoreDialogProps) {
  const [source, setSource] = useState<Source>("local");
  const ipfs = useIpfsSource(session.use((s) => s.userId) ?? "");
  const { mode, fresh } = ipfs;
  const [file, setFile] = useState("");
  const [backupPassword, setBackupPassword] = useState("");
  const [proof, setProof] = useState<WalletProofValue | null>(null);
  const [running, setRunning] = useState(false);

  const signature = proof?.signature ?? "";
  const proofArgs = { walletSig: proof ? proof.signature : null, walletAddress: proof?.address ? proof.address : null };

  const close = () => onClose();
  const finish = () => {
    onRestored();
    onClose();
  };

  const chooseFile = async () => {
    const path = await openDialog({ multiple: false, directory: false, filters: BACKUP_FILTER }).catch(() => null);
    if (typeof path === "string") setFile(path);
  };

  const restoreFile = async () => {
    if (!file) return notify("Please select a backup file");
    if (!backupPassword) return notify("Please enter the backup password");
    setRunning(true);
    try {
      const r = await wispsApi.now.importAccountBackup(file, backupPassword, proofArgs);
      if (r?.success === true) {
        const skipped = alreadyHere(r);
        const elsewhere = heldElsewhereText(r);
        notify(`Restore complete!\n\n${String(r.imported_count ?? 0)} Wisp(s) imported${skipped > 0 ? `\n${skipped} already existed (skipped)` : ""}${elsewhere ? `\n\n${elsewhere}` : ""}`);
        finish();
      } else notify(`Restore failed: ${String(r?.error ?? "")}`);
    } catch (err) {
      console.log("Restore failed:", err);
      notify(`Restore failed: ${errorText(err)}`);
    } finally {
      setRunning(false);
    }
  };

  const restoreIpfs = async () => {
    const ipfsCid = ipfs.cidToRestore;
    if (!ipfsCid || !backupPassword) return;
    setRunning(true);
    try {
      const r = await wispsApi.now.importAccountBackupIpfs(ipfsCid, backupPassword, proofArgs);
      if (r?.success === true) {
        const elsewhere = heldElsewhereText(r);
        notify(`Restored from IPFS! ${String(r.imported_count ?? 0)} Wisp(s) imported, ${String(r.skipped_count ?? 0)} skipped.${elsewhere ? `\n\n${elsewhere}` : ""}`);
        finish();
      } else notify(`IPFS Restore failed: ${String(r?.error ?? "")}`);
    } catch (err) {
      notify(`IPFS Restore error: ${errorText(err)}`);
    } finally {
      setRunning(false);
    }
  };

  const importFromWallet = async () => {
    const { userId, password } = session.get();
    if (fresh.length === 0 || !userId || !password) return;
    setRunning(true);
    try {
      const imported = await ipfs.importFresh(userId, password);
      if (imported > 0 && pinataConfigured) {
        ipfs.setProgress({ current: fresh.length, total: fresh.length, step: "uploading" });
        await wispsApi.now.exportAccountBackupIpfs(null).catch((err) =>
          console.log("IPFS sync after scan restore failed (non-fatal):", err),
        );
      }
      if (imported > 0) {
        ipfs.setProgress({ current: fresh.length, total: fresh.length, step: "done" });
        await new Promise((r) => setTimeout(r, 1200));
        finish();
      } else notify("No new Wisps were imported.");
    } catch (err) {
      notify(`Restore failed: ${errorText(err)}`);
    } finally {
      setRunning(false);
    }
  };

  const ipfsReady = !!signature && !!backupPassword && ipfs.cidToRestore !== null;
  const tab = (active: boolean) => (active ? "primary" : "secondary");

  return (
    <Modal title="Restore from Backup" onClose={running ? undefined : close}>
      <div className="mt-3 flex gap-2">
        <Button size="sm" variant={tab(source === "local")} onClick={() => setSource("local")}>
          Local File
        </Button>
        <Button size="sm" variant={tab(source === "ipfs")} onClick={() => setSource("ipfs")}>
          IPFS
        </Button>
      </div>

      {source === "local" ? (
        <div className="mt-3 flex flex-col gap-3 text-sm">
          <p className="text-secondary">
            Import Wisps from a <code>.wisp-backup</code> file into your account. Wisps that already exist will be skipped.
          </p>
          <p aria-label="Restore needs" className="text-primary">{RESTORE_NEEDS}</p>
          <Button variant="secondary" onClick={chooseFile}>
            {file ? lastSegment(file) : "Choose .wisp-backup file..."}
          </Button>
          <Input label="Master Password" type="password" placeholder="Master password used to encrypt the backup" value={backupPassword} onChange={setBackupPassword} />
          <WalletProof proof={proof} onProof={setProof} qrSize={140} buttonLabel="🔗 Connect & Sign Wallet" heading="Required: Wallet 2FA" brief intro="Connect your wallet to prove ownership. Required for all restores." />
        </div>
      ) : (
        <div className="mt-3 flex flex-col gap-3 text-sm">
          <p className="text-secondary">Restore Wisps from an IPFS backup using your Pinata account or a direct CID.</p>
          <p aria-label="Restore needs" className="text-primary">{RESTORE_NEEDS}</p>
          <IpfsSourcePicker source={ipfs} texts={DASHBOARD_TEXTS} proof={proof} running={running} />
          {ipfs.progress && <ProgressSteps progress={ipfs.progress} labels={{ downloading: "Downloading & decrypting ", uploading: "Uploading to your Pinata backup...", done: "All done" }} />}
          {ipfs.message && <p role="status" className="text-secondary">{ipfs.message}</p>}
          {mode !== "scan" && (
            <Input label="Master Password" type="password" placeholder="Master password used to encrypt the backup" value={backupPassword} onChange={setBackupPassword} />
          )}
          <WalletProof proof={proof} onProof={setProof} qrSize={140} buttonLabel="🔗 Connect & Sign Wallet" heading="Required: Wallet 2FA" brief intro="Connect your wallet to authenticate backup access. Required for all restores." />
        </div>
      )}

      <div className="mt-5 flex gap-3">
        <Button variant="secondary" className="flex-1" disabled={running} onClick={close}>
          Cancel
        </Button>
        {source === "local" ? (
          <Button className="flex-1" disabled={running || !file || !backupPassword || !signature} onClick={restoreFile}>
            {running ? "Restoring..." : "Restore"}
          </Button>
        ) : mode === "scan" ? (
          <Button className="flex-1" disabled={running || !signature || fresh.length === 0} onClick={importFromWallet}>
            {running ? "Restoring..." : "Import from Wallet"}
          </Button>
        ) : (
          <Button className="flex-1" disabled={running || !ipfsReady} onClick={restoreIpfs}>
            {running ? "Restoring..." : "Restore from IPFS"}
          </Button>
        )}
      </div>
    </Modal>
  );
}
