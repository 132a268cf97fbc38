// Each wisp's wallet data the page has loaded: balance and transaction pages. In memory only;
// an entry goes after a payment so the next view loads it afresh.
import { create } from "zustand";
import type { WalletTransaction } from "../shared/walletRecords";

export interface WalletCacheEntry {
  balance: number | null;
  transactions: WalletTransaction[];
  totalTxCount: number;
  hasMoreTx: boolean;
  lastFetched: number;
  error: string | null;
}

interface WalletCache {
  wallets: Record<string, WalletCacheEntry>;
  getWalletData: (wispId: string) => WalletCacheEntry | null;
  setBalance: (wispId: string, sats: number) => void;
  setTransactions: (wispId: string, list: WalletTransaction[], total: number, hasMore: boolean, append?: boolean) => void;
  setError: (wispId: string, error: string) => void;
  invalidateCache: (wispId: string) => void;
}

const fresh = (): WalletCacheEntry => ({ balance: null, transactions: [], totalTxCount: 0, hasMoreTx: false, lastFetched: 0, error: null });

export const useWalletCacheStore = create<WalletCache>()((set, get) => {
  const change = (wispId: string, fn: (e: WalletCacheEntry) => Partial<WalletCacheEntry>) =>
    set((s) => {
      const entry = s.wallets[wispId] ?? fresh();
      return { wallets: { ...s.wallets, [wispId]: { ...entry, ...fn(entry) } } };
    });
  return {
    wallets: {},
    getWalletData: (wispId) => get().wallets[wispId] ?? null,
    setBalance: (wispId, sats) => change(wispId, () => ({ balance: sats, lastFetched: Date.now(), error: null })),
    setTransactions: (wispId, list, total, hasMore, append = false) =>
      change(wispId, (e) => ({ transactions: append ? [...e.transactions, ...list] : list, totalTxCount: total, hasMoreTx: hasMore, lastFetched: Date.now(), error: null })),
    setError: (wispId, error) => change(wispId, () => ({ error })),
    invalidateCache: (wispId) =>
      set((s) => {
        const { [wispId]: _gone, ...rest } = s.wallets;
        return { wallets: rest };
      }),
  };
});
