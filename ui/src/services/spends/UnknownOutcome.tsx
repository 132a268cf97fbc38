// A spend whose answer was lost: it may or may not have left. Never shown as a failure; instead
// the wallet's own history is read and shown, and can be read again, so the user sees what the
// chain says before trying again (a second try could pay twice).
import { useEffect, useRef, useState } from "react";
import { formatBch } from "../../shared/amounts";
import { errorMessage } from "../../shared/errorText";
import type { WalletTransaction } from "../../shared/walletRecords";
import { caller } from "../../shell/api";

/** How many of the newest history entries are read to find the spend. */
const LOOK_BACK = 20;

type Reading = { state: "reading" } | { state: "read"; found: WalletTransaction | null; latest: WalletTransaction | null } | { state: "failed"; why: string };

const status = (tx: WalletTransaction) =>
  tx.is_confirmed && (tx.confirmations ?? 0) > 0 ? `${tx.confirmations} confirmation${tx.confirmations === 1 ? "" : "s"}` : "unconfirmed";

/** One history entry in words: "sent 0.00100000 BCH to bitcoincash:q…, unconfirmed". */
export function describeEntry(tx: WalletTransaction): string {
  const amount = tx.amount ?? 0;
  const way = amount > 0 ? "received" : "sent";
  const other = tx.counterparty_wisp_name || tx.counterparty;
  const to = other ? ` ${amount > 0 ? "from" : "to"} ${other}` : "";
  return `${way} ${formatBch(Math.abs(amount))} BCH${to}, ${status(tx)}`;
}

/**
 * `what` names the spend ("this payment", "the sweep of Nova's wallet"); `reason` is why its
 * answer is missing. With `txid` (known when the page built the transaction) the history is
 * searched for it and `onFound` hears of it once it is listed; without, the newest entry is shown.
 */
export function UnknownOutcome({
  wispId,
  what,
  reason,
  txid,
  onFound,
}: {
  wispId: string;
  what: string;
  reason: string;
  txid?: string;
  onFound?: (tx: WalletTransaction) => void;
}) {
  const [reading, setReading] = useState<Reading>({ state: "reading" });
  const generation = useRef(0);
  const onFoundRef = useRef(onFound);
  onFoundRef.current = onFound;

  const read = async () => {
    const mine = ++generation.current;
    setReading({ state: "reading" });
    try {
      const page = await caller.signed("get_wallet_transactions", { wispId, limit: LOOK_BACK, offset: 0 });
      if (mine !== generation.current) return;
      if (!page || page.success !== true) {
        setReading({ state: "failed", why: (page && typeof page.error === "string" && page.error) || "no answer" });
        return;
      }
      const list = Array.isArray(page.transactions) ? page.transactions : [];
      const found = txid ? (list.find((t) => typeof t.txid === "string" && t.txid.toLowerCase() === txid.toLowerCase()) ?? null) : null;
      setReading({ state: "read", found, latest: list[0] ?? null });
      if (found) onFoundRef.current?.(found);
    } catch (err) {
      if (mine === generation.current) setReading({ state: "failed", why: errorMessage(err) });
    }
  };
  useEffect(() => {
    void read();
    return () => void generation.current++;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- read once per spend
  }, [wispId, txid]);

  let history: string;
  if (reading.state === "reading") history = "Reading the wallet history...";
  else if (reading.state === "failed") history = `The wallet history could not be read: ${reading.why}`;
  else if (txid) {
    history = reading.found
      ? `The wallet history lists it: ${describeEntry(reading.found)}.`
      : "The wallet history does not list it yet. Check again in a minute before trying again: a second try could pay twice.";
  } else {
    history = reading.latest
      ? `Newest in the wallet history: ${describeEntry(reading.latest)}${reading.latest.timestamp !== undefined ? `, ${new Date(reading.latest.timestamp).toLocaleString()}` : ""}.`
      : "The wallet history lists no transactions.";
  }

  return (
    <div role="status" aria-label="Outcome unknown" className="rounded border border-accent-warning/50 bg-accent-warning/10 p-2 text-xs text-primary">
      <div className="font-semibold text-accent-warning">⚠ The outcome of {what} is unknown</div>
      <p className="mt-1">Its answer was lost, so it may or may not have been sent.{txid ? ` TXID: ` : ""}{txid && <span className="break-all font-mono">{txid}</span>}</p>
      {/* An address in the entry has no break of its own: it wraps anywhere rather than leave a narrow box. */}
      <p className="mt-1 [overflow-wrap:anywhere]">{history}</p>
      <div className="mt-1 flex items-start justify-between gap-2">
        <details className="min-w-0 text-tertiary">
          <summary className="cursor-pointer">Why</summary>
          <p className="mt-1 max-h-32 overflow-y-auto whitespace-pre-wrap break-all">{reason}</p>
        </details>
        <button type="button" className="shrink-0 underline" disabled={reading.state === "reading"} onClick={() => void read()}>
          {reading.state === "reading" ? "Checking..." : "Check again"}
        </button>
      </div>
    </div>
  );
}
