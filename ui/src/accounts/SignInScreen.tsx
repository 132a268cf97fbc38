import { useState, type FormEvent } from "react";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { Input } from "../shared/Input";
import { useMessageBox } from "../shared/MessageBox";
import type { WalletProofValue } from "../services/walletLink/WalletProof";
import { EMPTY_FILE_DRAFT, FileRestoreDialog, IpfsRestoreDialog, type FileRestoreDraft } from "./restore/RestoreDialogs";
import { ResetAccountDialog } from "./ResetAccountDialog";

export interface SignInScreenProps {
  onLogin: (username: string, password: string) => Promise<void>;
  onCreateAccount: () => void;
  /** Deletes a broken account; the backend checks the password first. */
  onResetAccount?: (userId: string, password: string) => Promise<void>;
  error: string | null;
}

/** The backend's mark for an account whose data is incomplete. */
const CORRUPTED_MARK = "ACCOUNT_CORRUPTED";

/** Sign-in with user name and master password; the way to a new account; reset of a broken one. */
export function SignInScreen({ onLogin, onCreateAccount, onResetAccount, error }: SignInScreenProps) {
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [signingIn, setSigningIn] = useState(false);
  const [confirmingReset, setConfirmingReset] = useState(false);
  const [restoring, setRestoring] = useState<"file" | "ipfs" | null>(null);
  const [fileDraft, setFileDraft] = useState<FileRestoreDraft>(EMPTY_FILE_DRAFT);
  // The wallet's proof is shared by both restore dialogs.
  const [proof, setProof] = useState<WalletProofValue | null>(null);
  const [messageBox, notify] = useMessageBox();
  const restored = (userId: string | null, newPassword: string) => {
    if (!userId) return;
    setUsername(userId);
    setPassword(newPassword);
  };

  const name = username.trim();
  const ready = name !== "" && password.trim() !== "";
  const corrupted = !!error && error.includes(CORRUPTED_MARK);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready || signingIn) return;
    setSigningIn(true);
    try {
      // The password goes exactly as typed: spaces may be part of it.
      await onLogin(name, password);
    } catch {
      // The shell reports failures through `error`.
    } finally {
      setSigningIn(false);
    }
  };

  return (
    <main className="relative flex h-full items-center justify-center overflow-hidden bg-primary p-6">
      <div
        aria-hidden="true"
        className="pointer-events-none absolute inset-0 bg-[radial-gradient(ellipse_at_30%_20%,rgb(0_188_212/0.12),transparent_55%),radial-gradient(ellipse_at_75%_80%,rgb(180_124_255/0.12),transparent_55%)]"
      />
      <Card className="relative w-full max-w-md px-10 py-10">
        <h1 className="text-center font-display text-4xl font-bold tracking-[0.25em] text-accent-primary">WISPS</h1>
        <p className="mt-3 text-center font-cyber text-lg font-semibold tracking-wide text-secondary">Sign in to your account</p>

        <form onSubmit={submit} className="mt-8 flex flex-col gap-5">
          <Input label="Username" placeholder="Enter your username" value={username} onChange={setUsername} autoFocus autoComplete="username" />
          <Input
            label="Master Password"
            type="password"
            placeholder="Enter your master password"
            value={password}
            onChange={setPassword}
            autoComplete="current-password"
          />
          {error && (
            <div role="alert" className="rounded-lg border border-accent-danger/30 bg-accent-danger/10 p-3 text-sm text-accent-danger">
              {corrupted ? "This account appears incomplete or corrupted." : error}
              {corrupted && onResetAccount && name !== "" && (
                <Button variant="danger" size="sm" className="mt-3 w-full" onClick={() => setConfirmingReset(true)}>
                  Reset Account &amp; Start Over
                </Button>
              )}
            </div>
          )}
          <Button type="submit" disabled={!ready} loading={signingIn} className="w-full">
            Sign In
          </Button>
        </form>

        <p className="mt-4 text-center text-xs text-tertiary">Secured with end-to-end encryption</p>
        <div className="mt-6 border-t border-glass-border pt-5 text-center">
          <button type="button" onClick={onCreateAccount} className="cursor-pointer text-sm text-accent-primary hover:underline">
            Create New Account
          </button>
          <div className="mt-3 flex justify-center gap-4">
            <button type="button" onClick={() => setRestoring("file")} className="cursor-pointer text-sm text-accent-secondary hover:underline">
              Restore from Local File
            </button>
            <button type="button" onClick={() => setRestoring("ipfs")} className="cursor-pointer text-sm text-accent-secondary hover:underline">
              Restore from IPFS
            </button>
          </div>
        </div>
      </Card>

      {restoring === "file" && <FileRestoreDialog proof={proof} onProof={setProof} notify={notify} onClose={() => setRestoring(null)} onRestored={restored} draft={fileDraft} onDraft={setFileDraft} />}
      {restoring === "ipfs" && <IpfsRestoreDialog proof={proof} onProof={setProof} notify={notify} onClose={() => setRestoring(null)} onRestored={restored} />}
      {messageBox}
      {confirmingReset && onResetAccount && (
        <ResetAccountDialog
          userId={name}
          onConfirm={async (resetPassword) => {
            await onResetAccount(name, resetPassword);
            setConfirmingReset(false);
          }}
          onCancel={() => setConfirmingReset(false)}
        />
      )}
    </main>
  );
}
