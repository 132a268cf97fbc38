import { useEffect, useRef, useState } from "react";
import { Card } from "../shared/Card";
import type { WalletTransaction } from "../shared/walletRecords";
import { useHasCredentials } from "../shell/api";
import { useWalletApi } from "./api";
import { formatBch } from "../shared/amounts";
import { useWalletCacheStore } from "./walletCacheStore";

const PAGE = 20;
const STEP = 5;
export const HISTORY_REFRESH_MS = 30_000;
const FAILED = "Failed to fetch transaction history";

export function transactionTypeStyle(type: string | undefined) {
  switch (type) {
    case "deposit":
      return { color: "#22c55e", icon: "📥", label: "Received" };
    case "withdrawal":
      return { color: "#ef4444", icon: "📤", label: "Sent" };
    case "wisp_spend":
      return { color: "#f59e0b", icon: "🤖", label: "Wisp Spend" };
    default:
      return { color: "#6b7280", icon: "💱", label: "Transaction" };
  }
}

export function confirmationBadge(tx: WalletTransaction) {
  const n = tx.confirmations ?? 0;
  if (tx.is_confirmed === false || n === 0) return { color: "#ef4444", icon: "⏳", label: "Unconfirmed", pulses: true };
  if (n < 3) return { color: "#f59e0b", icon: "🔄", label: `${n} confirmation${n === 2 ? "s" : ""}`, pulses: false };
  if (n < 6) return { color: "#eab308", icon: "⏱️", label: `${n} confirmations`, pulses: false };
  return { color: "#22c55e", icon: "✓", label: `${n} confirmed`, pulses: false };
}

const unsettled = (tx: WalletTransaction) => tx.is_confirmed === false || (tx.confirmations ?? 0) < 6;

function Row({ tx }: { tx: WalletTransaction }) {
  const type = transactionTypeStyle(tx.tx_type);
  const badge = confirmationBadge(tx);
  const amount = tx.amount ?? 0;
  const abs = Math.abs(amount);
  const incoming = amount > 0;
  return (
    <li className="rounded border border-glass-border p-3 text-sm" style={{ borderLeft: `3px solid ${type.color}` }}>
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className="flex flex-wrap items-center gap-2">
            <span style={{ color: type.color }}>
              {type.icon} {type.label}
            </span>
            <span
              className={`rounded-full border px-2 text-xs ${badge.pulses ? "animate-pulse" : ""}`}
              style={{ color: badge.color, background: `${badge.color}26`, borderColor: `${badge.color}66` }}
            >
              {badge.icon} {badge.label}
            </span>
          </div>
          {(tx.counterparty || tx.counterparty_wisp_name) && (
            <div className="truncate text-xs text-secondary">
              {incoming ? "From: " : "To: "}
              {tx.counterparty_wisp_name || tx.counterparty}
              {tx.counterparty_wisp_name && tx.counterparty ? ` (${tx.counterparty.slice(0, 20)}...)` : ""}
            </div>
          )}
          {tx.memo && <div className="text-xs text-tertiary">"{tx.memo}"</div>}
          {tx.timestamp !== undefined && <div className="text-xs text-tertiary">{new Date(tx.timestamp).toLocaleString()}</div>}
        </div>
        <div className="text-right">
          <div className="font-mono" style={{ color: incoming ? "#22c55e" : "#ef4444" }}>
            {incoming ? "+" : "-"}
            {formatBch(abs)} BCH
          </div>
          <div className="text-xs text-tertiary">{abs.toLocaleString()} sats</div>
          {(tx.fee ?? 0) > 0 && <div className="text-xs text-tertiary">Fee: {tx.fee} sats</div>}
        </div>
      </div>
      <div className="mt-2 flex items-center justify-between gap-2 text-xs">
        <span className="truncate font-mono text-tertiary">{tx.txid}</span>
        {tx.explorer_url && (
          <a className="shrink-0 text-accent-primary" href={tx.explorer_url} target="_blank" rel="noreferrer noopener">
            View on Explorer →
          </a>
        )}
      </div>
    </li>
  );
}

/**
 * The wisp's transactions, twenty a page, kept in the wallet cache. The backend gives them newest
 * first and they are shown in that order, so a further page goes below, older than all above it.
 * A payment elsewhere does not refetch: Refresh, the auto-refresh or a new wisp does. An answer for a
 * wisp that is no longer shown, or older than a later request's, is dropped.
 */
export function TransactionHistory({ wispId }: { wispId: string }) {
  const api = useWalletApi();
  const ready = useHasCredentials();
  const cache = useWalletCacheStore.getState();
  const cached = cache.getWalletData(wispId);
  const [items, setItems] = useState<WalletTransaction[]>(cached?.transactions ?? []);
  const [loading, setLoading] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(cached?.error ?? null);
  const [hasMore, setHasMore] = useState(cached?.hasMoreTx ?? false);
  const [total, setTotal] = useState(cached?.totalTxCount ?? 0);
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState(STEP);
  const generation = useRef(0);
  const itemsRef = useRef(items);
  itemsRef.current = items;

  const fetchPage = async (offset: number, append: boolean) => {
    if (!ready || !wispId) return;
    const mine = ++generation.current;
    (offset === 0 ? setLoading : setLoadingMore)(true);
    setError(null);
    const store = useWalletCacheStore.getState();
    try {
      const page = await api.transactions(wispId, { limit: PAGE, offset });
      if (mine !== generation.current) return;
      if (page && page.success === true) {
        const list = Array.isArray(page.transactions) ? page.transactions : [];
        const next = append ? [...itemsRef.current, ...list] : list;
        const count = typeof page.total_count === "number" ? page.total_count : 0;
        setItems(next);
        store.setTransactions(wispId, next, count, page.has_more === true);
        setHasMore(page.has_more === true);
        setTotal(count);
        if (count > 0 && list.length === 0) console.warn("Transaction count mismatch: total_count =", count, "but transactions array is empty");
      } else {
        const text = (page && typeof page.error === "string" && page.error) || FAILED;
        setError(text);
        store.setError(wispId, text);
      }
    } catch (err) {
      if (mine !== generation.current) return;
      console.error("Failed to fetch transactions:", err);
      setError(FAILED);
      store.setError(wispId, FAILED);
    } finally {
      if (mine === generation.current) {
        setLoading(false);
        setLoadingMore(false);
      }
    }
  };

  useEffect(() => {
    const entry = useWalletCacheStore.getState().getWalletData(wispId);
    if (entry && entry.transactions.length > 0) {
      setItems(entry.transactions);
      setTotal(entry.totalTxCount);
      setHasMore(entry.hasMoreTx);
    } else void fetchPage(0, false);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fetchPage reads the current session
  }, [wispId, ready, api]);

  const waiting = items.some(unsettled);
  useEffect(() => {
    if (!open || !wispId || !waiting) return;
    const timer = setInterval(() => void fetchPage(0, false), HISTORY_REFRESH_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fetchPage reads the current session
  }, [open, wispId, waiting]);

  return (
    <Card className="p-4">
      <button
        type="button"
        aria-expanded={open}
        className="flex w-full items-center justify-between text-left font-semibold text-primary"
        onClick={() => {
          setOpen(!open);
          setShown(STEP);
        }}
      >
        <span>
          📜 Transaction History {total > 0 && <span className="text-sm text-tertiary">({total} transactions)</span>}
        </span>
        <span className={open ? "rotate-180 transition-transform" : "transition-transform"}>▼</span>
      </button>
      {open && (
        <div className="mt-3">
          <div className="flex items-center justify-between text-xs">
            <span className="text-tertiary">
              {waiting && (
                <>
                  <span className="mr-1 inline-block h-2 w-2 animate-pulse rounded-full bg-accent-warning" />
                  Auto-refreshing
                </>
              )}
            </span>
            <span className="flex gap-3">
              {shown < items.length && (
                <button type="button" className="text-accent-primary" onClick={() => setShown(items.length)}>
                  Show All
                </button>
              )}
              <button type="button" className="text-accent-primary" disabled={loading} onClick={() => void fetchPage(0, false)}>
                {loading ? "Loading..." : "Refresh"}
              </button>
            </span>
          </div>
          {error && <p className="mt-2 text-sm text-accent-danger">{error}</p>}
          {loading && items.length === 0 && <p className="mt-2 text-sm text-secondary">Loading transaction history...</p>}
          {!loading && items.length === 0 && !error && (
            <div className="mt-3 text-center text-sm text-secondary">
              <div className="text-3xl">📭</div>
              <p>No transactions yet</p>
              <p className="text-xs text-tertiary">Send BCH to your wallet address to get started</p>
            </div>
          )}
          <ul className="mt-3 flex flex-col gap-2" aria-label="Transactions">
            {items.slice(0, shown).map((tx, i) => (
              <Row key={`${tx.txid ?? ""}-${i}`} tx={tx} />
            ))}
          </ul>
          {shown < items.length && (
            <button type="button" className="mt-2 text-sm text-accent-primary" onClick={() => setShown(Math.min(items.length, shown + STEP))}>
              Show More ({items.length - shown} remaining)
            </button>
          )}
          {shown >= items.length && hasMore && (
            <button type="button" className="mt-2 text-sm text-accent-primary" disabled={loadingMore} onClick={() => void fetchPage(items.length, true)}>
              {loadingMore ? "Loading..." : "Load More from Server"}
            </button>
          )}
        </div>
      )}
    </Card>
  );
}
