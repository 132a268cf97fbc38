import { useEffect, useState, type FormEvent } from "react";
import { formatBch } from "../shared/amounts";
import { Button } from "../shared/Button";
import { Input, MasterPasswordInput } from "../shared/Input";
import { Modal } from "../shared/Modal";
import type { Wisp } from "../shared/records";
import { session } from "../shell/ports";
import { walletBalances } from "../shell/wispServices";
import { refreshRoster } from "./rosterStore";
import { deleteWisp, type DeleteOutcome } from "./wispActions";
import { wispsApi } from "./api";
import { ownerKeyNotice, sweepNeedsOwnerKey } from "../shared/ownerKey";
import { UnknownOutcome } from "../services/spends/UnknownOutcome";

interface DeleteWispDialogProps {
  wisp: Wisp;
  onClose: () => void;
  /** Tells the user how the deletion went, in the app's message box, once this dialog has closed. */
  notify: (text: string) => void;
}

const bch = (sats: number) => `${formatBch(sats)} BCH`;

/** The wallet's balance in satoshis; "checking" while it is read, "unknown" when it cannot be. */
type Balance = number | "checking" | "unknown";

/** The balance of the wisp's wallet, read afresh: a deletion without a sweep loses whatever it holds. */
function useBalance(wisp: Wisp): Balance | null {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const [balance, setBalance] = useState<Balance>("checking");
  useEffect(() => {
    if (!wisp.wallet_address || !userId || password === null) return;
    let live = true;
    wispsApi.now
      .walletInfo(wisp.wisp_id)
      .then((info) => {
        if (!live) return;
        if (info?.success === true && typeof info.balance_sats === "number") {
          setBalance(info.balance_sats);
          walletBalances.get().setBalance(wisp.wisp_id, info.balance_sats);
        } else setBalance("unknown");
      })
      .catch((err) => {
        console.error("Failed to fetch wallet balance:", err);
        if (live) setBalance("unknown");
      });
    return () => void (live = false);
  }, [wisp.wisp_id, wisp.wallet_address, userId, password]);
  return wisp.wallet_address ? balance : null;
}

/** Whether sweeping this wisp's wallet needs an owner key that is not stored; false until known. */
function useOwnerKeyMissing(wisp: Wisp): boolean {
  const [missing, setMissing] = useState(false);
  useEffect(() => {
    if (!wisp.wallet_owner_pubkey) return;
    let live = true;
    wispsApi.now
      .walletSecurity()
      .then((a) => {
        const keyed = a?.success === true && Array.isArray(a.addresses_with_keys) ? a.addresses_with_keys.filter((x): x is string => typeof x === "string") : null;
        if (live && keyed) setMissing(sweepNeedsOwnerKey(wisp, keyed));
      })
      .catch((err) => console.error("Failed to load wallet security:", err));
    return () => void (live = false);
  }, [wisp]);
  return missing;
}

/**
 * Confirms the deletion of a wisp with the master password, sweeping its funds first or confirming
 * their loss. A deletion that did not happen keeps the dialog open with why and what was typed.
 */
export function DeleteWispDialog({ wisp, onClose, notify }: DeleteWispDialogProps) {
  const sessionPassword = session.use((s) => s.password);
  const [sweepAddress, setSweepAddress] = useState("");
  const [password, setPassword] = useState("");
  const [deleting, setDeleting] = useState(false);
  const [lossAccepted, setLossAccepted] = useState(false);
  const [outcome, setOutcome] = useState<Exclude<DeleteOutcome, { kind: "deleted"; message: string | null }> | null>(null);
  const balance = useBalance(wisp);
  const keyMissing = useOwnerKeyMissing(wisp);
  // With money in the wallet (or a balance that could not be read), deleting needs a sweep address or
  // the user's word that the amount may be lost.
  const holdsMoney = balance === "unknown" || (typeof balance === "number" && balance > 0);
  const mustAccept = holdsMoney && sweepAddress.trim() === "";
  const confirmed = sessionPassword !== null && password === sessionPassword && balance !== "checking" && (!mustAccept || lossAccepted);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!confirmed || deleting) return;
    setDeleting(true);
    setOutcome(null);
    const result = await deleteWisp(wisp.wisp_id, password, sweepAddress.trim());
    setDeleting(false);
    if (result.kind === "deleted") {
      onClose();
      if (result.message) notify(result.message);
    } else setOutcome(result);
    // The roster is read again in place (the loading screen would unmount the frame and lose a
    // click made meanwhile); after an unknown outcome it shows whether the wisp is still there.
    if (result.kind !== "refused") await refreshRoster();
  };

  return (
    <Modal title="⚠️ Delete Wisp?" titleClassName="text-xl text-accent-danger">
      <p className="mt-3 text-sm text-secondary">
        Are you sure you want to delete <strong className="text-accent-danger">{wisp.name}</strong>? This will permanently delete all of its
        data, including memory blocks, relationships, and cryptographic keys. This action cannot be undone.
      </p>
      {balance !== null && (
        <p aria-label="Wallet balance" className={`mt-3 text-sm ${holdsMoney ? "font-semibold text-accent-warning" : "text-secondary"}`}>
          {balance === "checking"
            ? "Checking the wallet balance..."
            : balance === "unknown"
              ? "Wallet balance: could not be read. Any funds in the wallet are lost unless you sweep them."
              : `Wallet balance: ${bch(balance)}`}
        </p>
      )}
      <form onSubmit={submit} className="mt-5 flex flex-col gap-4">
        {keyMissing && holdsMoney && (
          <p role="note" className="text-sm text-accent-warning">
            {ownerKeyNotice(wisp)}
          </p>
        )}
        <Input
          label={holdsMoney ? "BCH address to sweep remaining funds to:" : "BCH address to sweep remaining funds to (optional):"}
          placeholder={holdsMoney ? "bitcoincash:q..." : "bitcoincash:q... (leave empty if no funds)"}
          value={sweepAddress}
          onChange={setSweepAddress}
          className="[&_input]:font-mono [&_input]:text-sm"
        />
        <MasterPasswordInput label="Enter your master password to confirm:" value={password} onChange={setPassword} />
        {mustAccept && (
          <label className="flex items-start gap-2 text-sm text-accent-danger">
            <input type="checkbox" className="mt-1" checked={lossAccepted} onChange={(e) => setLossAccepted(e.target.checked)} />
            <span>
              {typeof balance === "number"
                ? `Delete without sweeping: I accept that ${bch(balance)} will be lost.`
                : "Delete without sweeping: I accept that any funds in the wallet will be lost."}
            </span>
          </label>
        )}
        {outcome?.kind === "refused" && (
          <p role="alert" className="whitespace-pre-wrap break-words text-sm text-accent-danger">
            {outcome.message}
          </p>
        )}
        {outcome?.kind === "unknown" && <UnknownOutcome wispId={wisp.wisp_id} what={`the sweep before deleting ${wisp.name}`} reason={outcome.why} />}
        <div className="flex gap-3">
          <Button variant="secondary" onClick={onClose} className="flex-1">
            Cancel
          </Button>
          <Button type="submit" variant="danger" disabled={!confirmed || deleting} className="flex-1">
            {deleting ? "Deleting..." : "Delete Wisp"}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
