import { useState, type Dispatch, type ReactNode, type SetStateAction } from "react";
import { Button } from "../../shared/Button";
import { BACKUP_OPENS_WITH } from "../../shared/backupTexts";
import { errorText } from "../../shared/errorText";
import { Input } from "../../shared/Input";
import { Modal } from "../../shared/Modal";
import { openDialog } from "../../shell/os/dialog";
import { IpfsSourcePicker, RESTORE_USER, useIpfsSource, type IpfsSourceTexts } from "../../services/restore/IpfsSource";
import { ProgressSteps } from "../../services/restore/ProgressSteps";
import { heldElsewhereText, kilobytes } from "../../services/restore/restoreData";
import { WalletProof, type WalletProofValue } from "../../services/walletLink/WalletProof";
import { newPasswordProblem } from "./passwords";
import { accountsApi } from "../api";

const WALLET_INTRO = "Connect your BCH wallet (Cashonize / Zapit) to authenticate. Required for all restores.";

export interface RestoreProps {
  proof: WalletProofValue | null;
  onProof: (proof: WalletProofValue | null) => void;
  notify: (text: string) => void;
  onClose: () => void;
  /** A restore succeeded: fill the sign-in form. */
  onRestored: (userId: string | null, password: string) => void;
}

function NewPasswords({ values, onChange, newLabel }: { values: [string, string, string]; onChange: (v: [string, string, string]) => void; newLabel: string }) {
  const [old, next, confirm] = values;
  return (
    <>
      <Input label="Master Password (from original device)" type="password" placeholder="Master password you used to log in" value={old} onChange={(v) => onChange([v, next, confirm])} />
      <p className="-mt-1 text-xs text-tertiary">{BACKUP_OPENS_WITH}</p>
      <Input label={newLabel} type="password" placeholder="Master password for this device" value={next} onChange={(v) => onChange([old, v, confirm])} />
      <Input label="Confirm Master Password" type="password" placeholder="Confirm master password" value={confirm} onChange={(v) => onChange([old, next, v])} />
    </>
  );
}

/**
 * The end of every restore dialog: the wallet's proof, what went wrong, "Cancel" and the dialog's
 * own buttons. "Cancel" forgets the proof, so the next restore asks the wallet again.
 */
function ProofAndButtons({ proof, onProof, error, busy, onClose, children }: Pick<RestoreProps, "proof" | "onProof" | "onClose"> & { error: string | null; busy: boolean; children: ReactNode }) {
  return (
    <>
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <WalletProof proof={proof} onProof={onProof} qrSize={160} intro={WALLET_INTRO} />
        {error && <p role="alert" className="text-accent-danger">{error}</p>}
      </div>
      <div className="mt-5 flex gap-3">
        <Button
          variant="secondary"
          className="flex-1"
          disabled={busy}
          onClick={() => {
            onProof(null);
            onClose();
          }}
        >
          Cancel
        </Button>
        {children}
      </div>
    </>
  );
}

const restoredText = (head: string, r: { imported_count?: unknown; skipped_count?: unknown; held_elsewhere?: unknown }) => {
  const elsewhere = heldElsewhereText(r);
  return `${head}\n\n${String(r.imported_count ?? 0)} Wisp(s) imported, ${String(r.skipped_count ?? 0)} skipped.${elsewhere ? `\n\n${elsewhere}` : ""}\n\nPlease sign in with your master password.`;
};

type Setters = { setRunning: (on: boolean) => void; setError: (text: string | null) => void };

/**
 * Restores an account from a backup file or an IPFS backup with the import password `old`, under
 * the new master password `next` and the wallet's proof; on success tells the user, drops the
 * proof, fills in the sign-in form and closes.
 */
async function restoreAccount(
  p: RestoreProps,
  [old, next, confirm]: [string, string, string],
  from: { importPath: string } | { ipfsCid: string },
  head: string,
  fallback: string,
  { setRunning, setError }: Setters,
) {
  const problem = newPasswordProblem(next, confirm);
  if (problem) return setError(problem);
  setRunning(true);
  setError(null);
  try {
    const args = { userId: RESTORE_USER, importPassword: old, masterPassword: next, walletSig: p.proof?.signature ?? "", walletAddress: p.proof?.address ? p.proof.address : null };
    const r = "ipfsCid" in from ? await accountsApi.now.importAccountBackupIpfs({ ...args, ...from }) : await accountsApi.now.importAccountBackup({ ...args, ...from });
    if (r?.success === true) {
      p.notify(restoredText(head, r));
      p.onProof(null);
      p.onRestored(typeof r.user_id === "string" && r.user_id ? r.user_id : null, next);
      p.onClose();
    } else setError(String(r?.error ?? "") || fallback);
  } catch (err) {
    setError(errorText(err));
  } finally {
    setRunning(false);
  }
}

/** The file restore's choices, kept by the sign-in screen so that "Cancel" does not lose them. */
export interface FileRestoreDraft {
  file: string;
  passwords: [string, string, string];
}
export const EMPTY_FILE_DRAFT: FileRestoreDraft = { file: "", passwords: ["", "", ""] };

/** "Restore from Local File": an account backup file, opened with its password and the wallet's proof. */
export function FileRestoreDialog({ proof, onProof, notify, onClose, onRestored, draft, onDraft }: RestoreProps & { draft: FileRestoreDraft; onDraft: Dispatch<SetStateAction<FileRestoreDraft>> }) {
  const { file, passwords } = draft;
  const setFile = (path: string) => onDraft((d) => ({ ...d, file: path }));
  const setPasswords = (p: [string, string, string]) => onDraft((d) => ({ ...d, passwords: p }));
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [old, next, confirm] = passwords;

  const browse = async () => {
    const path = await openDialog({ title: "Select Account Backup", multiple: false, directory: false, filters: [{ name: "Wisp Backup", extensions: ["wisp-backup"] }] }).catch(() => null);
    if (typeof path === "string") setFile(path);
  };

  // A restore that succeeds leaves nothing behind; "Cancel" keeps the file and the passwords.
  const restored = (userId: string | null, password: string) => {
    onDraft(EMPTY_FILE_DRAFT);
    onRestored(userId, password);
  };
  const restore = () =>
    restoreAccount({ proof, onProof, notify, onClose, onRestored: restored }, passwords, { importPath: file }, "Account restored successfully!", "Restore failed", { setRunning, setError });

  return (
    <Modal title="Restore from Local File">
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <div className="flex items-end gap-2">
          <Input label="Backup File" placeholder="No file selected" value={file} readOnly className="flex-1" />
          <Button size="sm" variant="secondary" onClick={browse}>
            Browse
          </Button>
        </div>
        <NewPasswords values={passwords} onChange={setPasswords} newLabel="Master Password" />
      </div>
      <ProofAndButtons proof={proof} onProof={onProof} error={error} busy={running} onClose={onClose}>
        <Button className="flex-1" disabled={running || !file || !old || !next || !confirm || !proof?.signature} onClick={restore}>
          {running ? "Restoring..." : "Restore Account"}
        </Button>
      </ProofAndButtons>
    </Modal>
  );
}

const SIGNIN_TEXTS: IpfsSourceTexts = {
  modes: { jwt: "Pinata Account", cid: "Enter CID", scan: "Scan Wallet" },
  tokenLabel: "Pinata JWT API Key",
  list: "Find",
  listing: "...",
  backupsLegend: "Select Backup",
  backupDetails: (b) => `${b.date ? new Date(b.date).toLocaleString() : "Unknown date"} • ${kilobytes(b.sizeBytes)}`,
  cidPlaceholder: "Qm... or bafy...",
  connectFirst: "Connect your wallet below first, then scan.",
  scanFailed: (detail) => detail || "Scan failed",
};

/** "Restore from IPFS": a backup found through a Pinata account or by its CID, or the wisps of the user's wallet. */
export function IpfsRestoreDialog({ proof, onProof, notify, onClose, onRestored }: RestoreProps) {
  const source = useIpfsSource(RESTORE_USER);
  const { mode, fresh } = source;
  const [target, setTarget] = useState("");
  const [passwords, setPasswords] = useState<[string, string, string]>(["", "", ""]);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [old, next, confirm] = passwords;

  const something = mode === "scan" ? (source.scanned ?? []).length > 0 : source.cidToRestore !== null;
  const primaryShown = mode === "scan" ? fresh.length > 0 : something;
  const enabled = !running && !!proof?.signature && !!next && !!confirm && (mode === "scan" ? target.trim() !== "" : !!old);

  const restoreIpfs = async () => {
    const ipfsCid = source.cidToRestore;
    if (!ipfsCid || !old || !next) return;
    await restoreAccount({ proof, onProof, notify, onClose, onRestored }, passwords, { ipfsCid }, "Account restored from IPFS!", "IPFS restore failed", { setRunning, setError });
  };

  // The wisps go into the account the user names (made here with the new password when it does
  // not exist yet), not into an account called "_restore".
  const importFromWallet = async () => {
    const account = target.trim();
    if (fresh.length === 0 || !next || !account) return;
    const problem = newPasswordProblem(next, confirm);
    if (problem) return setError(problem);
    setRunning(true);
    setError(null);
    source.setProgress(null);
    try {
      const created = await accountsApi.now.createAccount({ userId: account, password: next });
      if (created?.success !== true && !String(created?.error ?? "").includes("already exists")) {
        setError(String(created?.error ?? "") || "Cannot create the account");
        return;
      }
      const count = await source.importFresh(account, next);
      if (count > 0) {
        source.setProgress({ current: fresh.length, total: fresh.length, step: "done" });
        await new Promise((r) => setTimeout(r, 1200));
        notify(`${count} Wisp(s) imported from wallet.\n\nPlease sign in with your master password.`);
        onRestored(account, next);
        onClose();
      } else setError("No new Wisps were imported.");
    } catch (err) {
      setError(errorText(err));
    } finally {
      setRunning(false);
    }
  };

  return (
    <Modal title="Restore from IPFS">
      <p className="mt-2 text-sm text-secondary">Find your backup via Pinata account or enter a CID directly.</p>
      <div className="mt-3 flex flex-col gap-3 text-sm">
        <IpfsSourcePicker
          source={source}
          texts={SIGNIN_TEXTS}
          proof={proof}
          running={running}
          afterScan={<Input label="Import into account" placeholder="Username of the account to import into" value={target} onChange={setTarget} />}
        />
        {source.message && <p role="status" className="text-secondary">{source.message}</p>}
        {source.progress && <ProgressSteps progress={source.progress} labels={{ downloading: "Downloading ", done: "Done — sign in with your master password" }} />}
        {something && <NewPasswords values={passwords} onChange={setPasswords} newLabel="New Master Password" />}
        {running && <p className="text-accent-primary">Downloading from IPFS and restoring...</p>}
      </div>
      <ProofAndButtons proof={proof} onProof={onProof} error={error} busy={running || source.listing} onClose={onClose}>
        {primaryShown && (
          <Button className="flex-1" disabled={!enabled} onClick={mode === "scan" ? importFromWallet : restoreIpfs}>
            {running ? "Restoring..." : mode === "scan" ? "Import from Wallet" : "Restore Account"}
          </Button>
        )}
      </ProofAndButtons>
    </Modal>
  );
}
