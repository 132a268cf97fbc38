import { useEffect, useRef, useState } from "react";
import { Card } from "../shared/Card";
import type { WalletTransaction } from "../shared/walletRecords";
import { invoke } from "../shell/native";
import { session } from "../shell/ports";
import { formatBch } from "./amounts";

const PAGE = 20;

const TYPE_LABEL: Record<string, string> = { deposit: "📥 Received", withdrawal: "📤 Sent", wisp_spend: "🤖 Wisp spend" };

/**
 * The wisp's transactions, newest first, a page at a time. Reloaded when `version` changes (after
 * a payment); an answer for a wisp that is no longer shown is dropped.
 */
export function TransactionHistory({ wispId, version }: { wispId: string; version: number }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const [items, setItems] = useState<WalletTransaction[]>([]);
  const [total, setTotal] = useState(0);
  const [hasMore, setHasMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const generation = useRef(0);

  const load = (offset: number) => {
    if (!userId || password === null) return;
    const mine = ++generation.current;
    setLoading(true);
    invoke("get_wallet_transactions", { userId, wispId, password, limit: PAGE, offset })
      .then((page) => {
        if (mine !== generation.current) return;
        if (!page || page.success !== true) {
          setError((page && typeof page.error === "string" && page.error) || "Failed to load transactions");
          return;
        }
        const list = Array.isArray(page.transactions) ? page.transactions : [];
        setItems((before) => (offset === 0 ? list : [...before, ...list]));
        setTotal(typeof page.total_count === "number" ? page.total_count : list.length);
        setHasMore(page.has_more === true);
        setError(null);
      })
      .catch((err) => {
        if (mine === generation.current) setError(typeof err === "string" ? err : "Failed to load transactions");
      })
      .finally(() => {
        if (mine === generation.current) setLoading(false);
      });
  };

  useEffect(() => {
    setItems([]);
    load(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- load reads the current session
  }, [wispId, userId, password, version]);

  return (
    <Card className="p-4">
      <h3 className="font-semibold text-primary">
        📜 Transaction History {total > 0 && <span className="text-sm text-tertiary">({total})</span>}
      </h3>
      {error && <p className="mt-2 text-sm text-accent-danger">{error}</p>}
      {!error && !loading && items.length === 0 && <p className="mt-2 text-sm text-secondary">No transactions yet</p>}
      <ul className="mt-3 flex flex-col gap-2" aria-label="Transactions">
        {items.map((tx, i) => (
          <li key={`${tx.txid ?? ""}-${i}`} className="flex items-center justify-between gap-3 rounded border border-glass-border p-2 text-sm">
            <div className="min-w-0">
              <div className="text-primary">{TYPE_LABEL[tx.tx_type ?? ""] ?? "🔁 Transaction"}</div>
              <div className="truncate text-xs text-tertiary">
                {tx.counterparty_wisp_name || tx.counterparty || ""} {tx.memo ? `· ${tx.memo}` : ""}
              </div>
              <div className="text-xs text-tertiary">
                {tx.timestamp !== undefined ? new Date(tx.timestamp).toLocaleString() : ""} ·{" "}
                {tx.is_confirmed ? `${tx.confirmations ?? 0} confirmations` : "Unconfirmed"}
              </div>
            </div>
            <div className="text-right">
              <div className={`font-mono ${(tx.amount ?? 0) >= 0 ? "text-accent-success" : "text-accent-danger"}`}>
                {(tx.amount ?? 0) >= 0 ? "+" : ""}
                {formatBch(tx.amount ?? 0)} BCH
              </div>
              {tx.explorer_url && tx.txid && (
                <a className="text-xs text-accent-primary" href={tx.explorer_url} target="_blank" rel="noreferrer" title={tx.txid}>
                  {tx.txid.slice(0, 8)}…
                </a>
              )}
            </div>
          </li>
        ))}
      </ul>
      {hasMore && (
        <button type="button" className="mt-3 text-sm text-accent-primary" disabled={loading} onClick={() => load(items.length)}>
          {loading ? "Loading..." : "Load more"}
        </button>
      )}
    </Card>
  );
}
