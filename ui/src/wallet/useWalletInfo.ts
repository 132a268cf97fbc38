import { useEffect, useRef, useState } from "react";
import type { PendingSpend, WalletInfo } from "../shared/walletRecords";
import { useHasCredentials } from "../shell/api";
import { session } from "../shell/ports";
import { useWalletApi } from "./api";
import { useWalletCacheStore } from "./walletCacheStore";

export interface WalletView {
  balance_sats: number;
  balance_bch: number;
  wallet_address: string;
  owner_pubkey: string;
  wisp_pubkey: string;
  pending_transactions: PendingSpend[];
}

export const REFRESH_MS = 30_000;
const LOAD_FAILED = "Failed to fetch wallet info";

function view(answer: WalletInfo, fallbackAddress: string): WalletView {
  return {
    balance_sats: typeof answer.balance_sats === "number" ? answer.balance_sats : 0,
    balance_bch: typeof answer.balance_bch === "number" ? answer.balance_bch : 0,
    wallet_address: answer.wallet_address || fallbackAddress || "",
    owner_pubkey: answer.owner_pubkey || "",
    wisp_pubkey: answer.wisp_pubkey || "",
    pending_transactions: Array.isArray(answer.pending_transactions) ? answer.pending_transactions : [],
  };
}

/**
 * The shown wisp's wallet, loaded on a change of wisp or session and every 30 seconds (quietly:
 * a timed reload keeps what is on screen). Another wisp's view is cleared at once, and an answer
 * that arrives after the wisp changed is dropped, so one wisp's balance or address never shows
 * under another's name.
 */
export function useWalletInfo(wispId: string | null, wispAddress: string) {
  const api = useWalletApi();
  const ready = useHasCredentials();
  const userId = session.use((s) => s.userId);
  const [info, setInfo] = useState<WalletView | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [refresh, setRefresh] = useState(0);
  const generation = useRef(0);
  const shownKey = useRef<string | null>(null);

  useEffect(() => {
    const key = wispId && wispAddress && ready ? `${userId}\u0000${wispId}` : null;
    const mine = ++generation.current;
    const quiet = key !== null && key === shownKey.current;
    if (!quiet) {
      shownKey.current = key;
      setInfo(null);
      setError(null);
    }
    if (key === null || !wispId) {
      setLoading(false);
      return;
    }
    if (!quiet) setLoading(true);
    api
      .walletInfo(wispId)
      .then((answer) => {
        if (mine !== generation.current) return;
        if (answer && answer.success === true) {
          const shown = view(answer, wispAddress);
          setInfo(shown);
          useWalletCacheStore.getState().setBalance(wispId, shown.balance_sats);
        }
        else if (!quiet) setError((answer && typeof answer.error === "string" && answer.error) || LOAD_FAILED);
      })
      .catch((err) => {
        console.error("Failed to fetch wallet info:", err);
        if (mine === generation.current && !quiet) setError(LOAD_FAILED);
      })
      .finally(() => {
        if (mine === generation.current && !quiet) setLoading(false);
      });
  }, [wispId, wispAddress, userId, ready, api, refresh]);

  useEffect(() => {
    if (!wispId || !ready) return;
    const timer = setInterval(() => setRefresh((n) => n + 1), REFRESH_MS);
    return () => clearInterval(timer);
  }, [wispId, ready, api]);

  return { info, loading, error, reload: () => setRefresh((n) => n + 1) };
}
