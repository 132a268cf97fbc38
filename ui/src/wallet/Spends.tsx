import { useEffect, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { Input } from "../shared/Input";
import type { PendingSpend } from "../shared/walletRecords";
import { hasCredentials } from "../shell/api";
import { walletApi } from "./api";
import { DUST_LIMIT_SATS, formatBch, parseBchAmount } from "../shared/amounts";
import { BroadcastOutcomeUnknown, type LinkSession, type SignedByWallet } from "../services/walletLink/types";
import { UnknownOutcome } from "../services/spends/UnknownOutcome";
import { errorMessage, thrownMessage } from "../shared/errorText";

/** Signs a prepared transaction in the wallet of a topic, checks and broadcasts it. */
export type SignWith = (topic: string, prepared: string) => Promise<SignedByWallet>;

/** The wallet that signed, as the success text names it. */
const signedBy = (linked: LinkSession) => linked.wallet || "WalletConnect";

export const DUST_REFUSED = `Amount too small: the network refuses payments below ${DUST_LIMIT_SATS} satoshis (${formatBch(DUST_LIMIT_SATS)} BCH)`;

interface Recording {
  txid: string;
  toAddress: string;
  amount: number;
  memo: string;
}

/**
 * Tells the backend what was broadcast. The money has left by then: a failed recording is shown
 * as such next to the transaction id and can be tried again (recording one id twice changes
 * nothing), never by broadcasting again.
 */
async function record(wispId: string, r: Recording): Promise<string | null> {
  try {
    await walletApi.now.recordBroadcast(wispId, r);
    return null;
  } catch (err) {
    return errorMessage(err);
  }
}

/** One wallet-signed spend: prepare, sign, check, broadcast; the transaction id once it is out. */
async function signAndSend(sign: SignWith, linked: LinkSession, prepared: { success?: unknown; error?: unknown; wc_transaction?: unknown } | null, fallback: string) {
  if (!prepared || prepared.success !== true || typeof prepared.wc_transaction !== "string") {
    throw new Error((prepared && typeof prepared.error === "string" && prepared.error) || fallback);
  }
  return (await sign(linked.topic, prepared.wc_transaction)).signedTransactionHash;
}

/** A broadcast spend: what the screen shows of it and whether the backend has it on record. */
interface Sent {
  rec: Recording;
  /** The wallet that signed it. */
  via: string;
  error: string | null;
}

/** A spend that left, or may have: its recording, or the history's word on it while unknown. */
type Outcome = { kind: "sent"; sent: Sent } | { kind: "unknown"; rec: Recording; via: string; reason: string };

function RecordingState({ wispId, sent, onDone }: { wispId: string; sent: Sent; onDone: (error: string | null) => void }) {
  const [retrying, setRetrying] = useState(false);
  return (
    <div className="rounded border border-glass-border p-2 text-xs" role="status">
      <div className="text-accent-success">
        Transaction sent via {sent.via}! TXID: <span className="break-all font-mono">{sent.rec.txid}</span>
      </div>
      {sent.error && (
        <div className="mt-1 text-accent-warning">
          Recording failed: {sent.error}{" "}
          <button
            type="button"
            className="underline"
            disabled={retrying}
            onClick={async () => {
              setRetrying(true);
              onDone(await record(wispId, sent.rec));
              setRetrying(false);
            }}
          >
            {retrying ? "Retrying..." : "Retry recording"}
          </button>
        </div>
      )}
    </div>
  );
}

/**
 * A sent spend, or one whose outcome is unknown until the wallet history lists it; once listed it
 * is recorded like any other.
 */
function OutcomeState({ wispId, outcome, what, onChange }: { wispId: string; outcome: Outcome; what: string; onChange: (next: Outcome) => void }) {
  if (outcome.kind === "sent") return <RecordingState wispId={wispId} sent={outcome.sent} onDone={(error) => onChange({ kind: "sent", sent: { ...outcome.sent, error } })} />;
  const { rec, via } = outcome;
  return (
    <UnknownOutcome
      wispId={wispId}
      what={what}
      reason={outcome.reason}
      txid={rec.txid}
      onFound={async () => onChange({ kind: "sent", sent: { rec, via, error: await record(wispId, rec) } })}
    />
  );
}

/** `error` is held by the screen: a failed reject of a pending spend is reported here too. */
export function SendForm({
  wispId,
  linked,
  sign,
  onSent,
  error,
  setError,
}: {
  wispId: string;
  linked: LinkSession | null;
  sign: SignWith;
  onSent: () => void;
  error: string | null;
  setError: (error: string | null) => void;
}) {
  const [to, setTo] = useState("");
  const [amount, setAmount] = useState("");
  const [sending, setSending] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  const send = async () => {
    if (sending) return;
    if (!hasCredentials() || !linked?.address || !to.trim() || !amount.trim()) return setError("WalletConnect not connected for this wisp, or missing fields");
    const parsed = parseBchAmount(amount);
    if ("error" in parsed) return setError(parsed.error);
    if (parsed.sats < DUST_LIMIT_SATS) return setError(DUST_REFUSED);
    const toAddress = to.trim();
    const via = signedBy(linked);
    setSending(true);
    setError(null);
    setOutcome(null);
    const rec = { txid: "", toAddress, amount: parsed.sats, memo: "WalletConnect withdrawal" };
    const left = () => {
      setTo("");
      setAmount("");
      onSent();
    };
    try {
      const prepared = await walletApi.now.prepareOwnerWithdraw(wispId, { toAddress, amount: parsed.sats, ownerAddress: linked.address });
      rec.txid = await signAndSend(sign, linked, prepared, "Failed to prepare WC transaction");
      setOutcome({ kind: "sent", sent: { rec, via, error: await record(wispId, rec) } });
      left();
    } catch (err) {
      if (err instanceof BroadcastOutcomeUnknown) {
        // The money may have left: not a failure, and the form is emptied so it is not sent twice by mistake.
        setOutcome({ kind: "unknown", rec: { ...rec, txid: err.txid }, via, reason: err.message });
        left();
        return;
      }
      console.error("WC send failed:", err);
      const message = thrownMessage(err, "WalletConnect transaction failed");
      setError(message.includes("rejected") ? "Transaction rejected by wallet" : message);
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <Input label="Recipient Address" placeholder="bitcoincash:q..." value={to} onChange={setTo} className="[&_input]:font-mono [&_input]:text-sm" />
      <Input label="Amount (BCH)" placeholder="0.00000000" value={amount} onChange={setAmount} />
      <p className="text-xs text-secondary">{linked ? `Wallet: ${linked.address.slice(0, 20)}...` : "Connect the wallet that owns this wisp via WalletConnect"}</p>
      {error && <p className="whitespace-pre-wrap break-words text-sm text-accent-danger" role="alert">{error}</p>}
      {outcome && <OutcomeState wispId={wispId} outcome={outcome} what="this payment" onChange={setOutcome} />}
      <Button onClick={send} disabled={sending || !to.trim() || !amount.trim() || !linked}>
        {sending ? "Signing..." : "📤 Sign with Wallet"}
      </Button>
      <p className="text-xs text-tertiary">Your connected wallet signs the transaction. No private keys needed.</p>
    </div>
  );
}

export function PendingPanel({
  wispId,
  pending,
  linked,
  sign,
  onApproved,
  onRejected,
  onRejectFailed,
}: {
  wispId: string;
  pending: PendingSpend[];
  linked: LinkSession | null;
  sign: SignWith;
  onApproved: () => void;
  onRejected: () => void;
  /** A failed reject is told in the Send section, not in this panel. */
  onRejectFailed: (message: string) => void;
}) {
  // Per spend: each is approved or rejected on its own, so several can be under way at once.
  const [busy, setBusy] = useState<Record<string, "approve" | "reject">>({});
  // Read at the click: a second click before the next render finds its spend already marked.
  const busyNow = useRef(busy);
  const mark = (id: string, kind: "approve" | "reject" | null) => {
    const { [id]: _done, ...rest } = busyNow.current;
    busyNow.current = kind ? { ...rest, [id]: kind } : rest;
    setBusy(busyNow.current);
  };
  const [error, setError] = useState<string | null>(null);
  const clearTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  // Each error goes away by itself; a newer one restarts the count so it is not cut short.
  const showError = (text: string, ms: number) => {
    clearTimeout(clearTimer.current);
    setError(text);
    clearTimer.current = setTimeout(() => setError(null), ms);
  };
  useEffect(() => () => clearTimeout(clearTimer.current), []);
  // Spends broadcast from this screen, or perhaps broadcast: never approved again, whatever the recording did.
  const [broadcast, setBroadcast] = useState<Record<string, Outcome>>({});

  const approve = async (spend: PendingSpend) => {
    if (!spend.tx_id || busyNow.current[spend.tx_id] || broadcast[spend.tx_id]) return;
    if (!hasCredentials() || !linked?.address) return showError("Connect the wallet that owns this wisp to approve transactions", 5000);
    const txId = spend.tx_id;
    const via = signedBy(linked);
    mark(txId, "approve");
    clearTimeout(clearTimer.current);
    setError(null);
    const rec = { txid: "", toAddress: spend.outputs?.[0]?.address ?? "", amount: spend.total_amount ?? 0, memo: spend.memo || "Approved transaction" };
    try {
      const prepared = await walletApi.now.prepareApproval(wispId, txId, linked.address);
      rec.txid = await signAndSend(sign, linked, prepared, "Failed to prepare approval");
      setBroadcast((b) => ({ ...b, [txId]: { kind: "sent", sent: { rec, via, error: null } } }));
      const failure = await record(wispId, rec);
      setBroadcast((b) => ({ ...b, [txId]: { kind: "sent", sent: { rec, via, error: failure } } }));
      onApproved();
    } catch (err) {
      if (err instanceof BroadcastOutcomeUnknown) {
        setBroadcast((b) => ({ ...b, [txId]: { kind: "unknown", rec: { ...rec, txid: err.txid }, via, reason: err.message } }));
        return;
      }
      const message = thrownMessage(err, "Approval failed");
      showError(message.includes("rejected") ? "Rejected by wallet" : message.length > 60 ? `${message.slice(0, 60)}...` : message, 8000);
    } finally {
      mark(txId, null);
    }
  };

  const reject = async (spend: PendingSpend) => {
    if (!spend.tx_id || busyNow.current[spend.tx_id] || !hasCredentials()) return;
    const txId = spend.tx_id;
    mark(txId, "reject");
    try {
      await walletApi.now.rejectTransaction(wispId, txId);
      onRejected();
    } catch (err) {
      onRejectFailed(thrownMessage(err, "Reject failed"));
    } finally {
      mark(txId, null);
    }
  };

  return (
    <div className="min-w-64 rounded border border-accent-warning/40 p-3 text-sm" aria-label="Pending spends">
      <div className="font-semibold text-accent-warning">⏳ {pending.length} Pending</div>
      {error && <p className="mt-1 whitespace-pre-wrap text-xs text-accent-danger">{error}</p>}
      {pending.slice(0, 2).map((spend) => {
        const id = spend.tx_id ?? "";
        const done = broadcast[id];
        const mine = busy[id];
        return (
          <div key={id} className="mt-2">
            <div className="font-mono text-xs">
              {formatBch(spend.total_amount ?? 0)} BCH → {(spend.outputs?.[0]?.address ?? "").slice(0, 15)}...
            </div>
            {done ? (
              <OutcomeState
                wispId={wispId}
                outcome={done}
                what="this approval"
                onChange={(next) => {
                  setBroadcast((b) => ({ ...b, [id]: next }));
                  if (done.kind === "unknown" && next.kind === "sent") onApproved();
                }}
              />
            ) : (
              <div className="mt-1 flex gap-2">
                <Button size="sm" disabled={!!mine || !linked} title={linked ? undefined : "Connect the wallet that owns this wisp"} onClick={() => approve(spend)}>
                  {mine === "approve" ? "..." : linked ? "📱 Approve" : "📱 Connect"}
                </Button>
                <Button size="sm" variant="danger" disabled={!!mine} onClick={() => reject(spend)}>
                  {mine === "reject" ? "..." : "✕"}
                </Button>
              </div>
            )}
          </div>
        );
      })}
      {pending.length > 2 && <div className="mt-2 text-xs text-tertiary">+{pending.length - 2} more below</div>}
    </div>
  );
}
