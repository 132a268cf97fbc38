import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../shared/errorText";
import { listen } from "../../shell/native";
import { backupKeyMessage } from "../../shell/linkSettings";
import { getSession, signMessage } from "../../services/walletLink/externalWallet";
import { wispsApi } from "../api";

/** Pinata counts as configured: unknown while the check runs, then yes or no. */
export type PinataState = "unknown" | "yes" | "no";

export interface AutoSync {
  onAnchor: boolean;
  periodic: boolean;
  intervalMinutes: number;
}

export const DEFAULT_AUTO_SYNC: AutoSync = { onAnchor: false, periodic: false, intervalMinutes: 15 };

/** Whether the account has a Pinata key, and its automatic-backup settings; asked once per user. */
export function useBackupSettings(userId: string | null, password: string | null) {
  const [pinata, setPinata] = useState<PinataState>("unknown");
  const [autoSync, setAutoSync] = useState<AutoSync>(DEFAULT_AUTO_SYNC);

  useEffect(() => {
    if (!userId || password === null) return;
    let live = true;
    setPinata("unknown");
    wispsApi.now
      .configuredApiKeys()
      .then((answer) => {
        const providers = Array.isArray(answer?.providers) ? answer.providers : [];
        if (live) setPinata(providers.includes("pinata_jwt") ? "yes" : "no");
      })
      .catch((err) => {
        console.log("Failed to check Pinata configuration:", err);
        if (live) setPinata("no");
      });
    return () => void (live = false);
  }, [userId, password]);

  useEffect(() => {
    if (!userId) return;
    let live = true;
    setAutoSync(DEFAULT_AUTO_SYNC);
    wispsApi.now
      .blockPreferences()
      .then((p) => {
        if (!live || !p) return;
        const interval = typeof p.auto_sync_ipfs_interval === "number" && p.auto_sync_ipfs_interval > 0 ? p.auto_sync_ipfs_interval : 15;
        setAutoSync({ onAnchor: p.auto_sync_ipfs_on_anchor === true, periodic: p.auto_sync_ipfs_periodic === true, intervalMinutes: interval });
      })
      .catch(() => {});
    return () => void (live = false);
  }, [userId]);

  return { pinata, autoSync };
}

export const IPFS_SYNC_PROMPT = "Wisps is syncing your backup to IPFS";

/** The wallet's signature for a backup when a wallet session is open; an empty text otherwise. */
async function backupSignature(): Promise<{ sig: string; address: string | null }> {
  try {
    const session = getSession();
    if (!session) return { sig: "", address: null };
    return { sig: await signMessage(backupKeyMessage(), IPFS_SYNC_PROMPT, session.topic), address: session.address };
  } catch (err) {
    console.log("[IPFS Backup] No wallet sig, using master-password-only backup:", err);
    return { sig: "", address: null };
  }
}

interface IpfsBackupOptions {
  userId: string | null;
  password: string | null;
  pinata: PinataState;
  autoSync: AutoSync;
  /** Shows a message box (loud runs only). */
  notify: (text: string) => void;
  /** Called after a successful run, e.g. to close the dialog. */
  onSuccess?: () => void;
}

/**
 * The account's backup to IPFS: by hand (loud), on a timer and after each anchoring (silent).
 * A run that starts while another is still going is skipped, so two runs never upload at once
 * and the running mark is cleared only by the run that set it.
 */
export function useIpfsBackup({ userId, password, pinata, autoSync, notify, onSuccess }: IpfsBackupOptions) {
  const [running, setRunning] = useState(false);
  const [lastSync, setLastSync] = useState<Date | null>(null);
  const inFlight = useRef(false);
  const latest = useRef({ userId, password, notify, onSuccess });
  latest.current = { userId, password, notify, onSuccess };

  const run = useCallback(async (loud: boolean) => {
    const { userId: user, password: pass } = latest.current;
    if (!user || pass === null) return;
    if (inFlight.current) {
      console.log("[IPFS Backup] A backup is already running; this run is skipped");
      return;
    }
    inFlight.current = true;
    setRunning(true);
    try {
      const { sig: walletSig, address } = await backupSignature();
      const answer = await wispsApi.now.exportAccountBackupIpfs(walletSig);
      if (answer?.success === true) {
        setLastSync(new Date());
        latest.current.onSuccess?.();
        if (loud)
          latest.current.notify(
            `All Wisps backed up to IPFS!\n\n${String(answer.wisp_count ?? 0)} Wisp(s) uploaded.\nCID: ${String(answer.ipfs_cid ?? "")}\n\nYou can restore using your Pinata account or this CID.${address ? `\nRestoring needs your master password and this wallet: ${address}` : ""}`,
          );
      } else if (loud) {
        latest.current.notify(`IPFS backup failed: ${String(answer?.error ?? "")}`);
      }
    } catch (err) {
      if (loud) latest.current.notify(`IPFS backup failed: ${errorText(err)}`);
      else console.log("[IPFS Backup] Silent backup failed:", err);
    } finally {
      inFlight.current = false;
      setRunning(false);
    }
  }, []);

  const active = !!userId && password !== null && pinata === "yes";

  // Periodic: the first run one interval after the timer starts.
  useEffect(() => {
    if (!active || !autoSync.periodic) return;
    const timer = setInterval(() => void run(false), autoSync.intervalMinutes * 60_000);
    return () => clearInterval(timer);
  }, [active, autoSync.periodic, autoSync.intervalMinutes, userId, password, run]);

  // After every anchoring of a session.
  useEffect(() => {
    if (!active || !autoSync.onAnchor) return;
    let unlisten: (() => void) | null = null;
    let live = true;
    void listen("anchor-complete", () => void run(false)).then((u) => {
      if (live) unlisten = u;
      else u();
    });
    return () => {
      live = false;
      unlisten?.();
    };
  }, [active, autoSync.onAnchor, userId, password, run]);

  return { running, lastSync, run };
}
