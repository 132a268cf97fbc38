import { useCallback, useEffect, useRef, useState } from "react";
import { listen, type UnlistenFn } from "../shell/native";
import { appVersion, restart } from "../shell/os/app";
import { checkRelease, downloadAndInstall } from "../shell/os/updater";
import { formatDownloadSize } from "../shared/formatBytes";
import { thrownMessage } from "../shared/errorText";
import { updatesApi } from "./api";

export interface UpdateStatus {
  available: boolean;
  currentVersion: string;
  newVersion?: string | null;
  /** The check failed: nothing is known about newer versions. */
  checkFailed?: boolean;
}
export interface DownloadProgress {
  downloaded: number;
  total: number;
}
export type HeavyStage = "idle" | "downloading" | "verifying" | "installing" | "restarting";

const MISMATCH = "Update verification failed: SHA-256 mismatch. The download may be corrupted.";

/** The heavy-update route's status; a failed check reads as "not available" with the installed version. */
async function heavyStatusCheck(): Promise<UpdateStatus> {
  try {
    const info = await updatesApi.now.checkHeavyUpdate();
    return { available: info.available, currentVersion: info.current_version, newVersion: info.new_version ?? null };
  } catch (err) {
    console.error("Failed to check for heavy update:", err);
    let current = "0.0.0";
    try {
      current = await updatesApi.now.backendVersion();
    } catch {
      // the fallback stands
    }
    return { available: false, currentVersion: current, checkFailed: true };
  }
}

async function applicationVersion(): Promise<string> {
  try {
    return await appVersion();
  } catch {
    return "0.1.0";
  }
}

/** The self-updater route's status. */
async function releaseStatusCheck(): Promise<UpdateStatus> {
  const current = await applicationVersion();
  try {
    const release = await checkRelease();
    if (release) return { available: true, currentVersion: release.currentVersion, newVersion: release.version };
    return { available: false, currentVersion: current };
  } catch (err) {
    console.error("Failed to check for updates:", err);
    return { available: false, currentVersion: current, checkFailed: true };
  }
}

/**
 * The state and operations of the Software Updates section: the heavy update on an installation
 * that carries the backend bundle, the self-updater everywhere else. With `silentCheck` it checks
 * once the route is known (and again should it change), touching neither the error nor the
 * checking flag.
 */
export function useSoftwareUpdates(silentCheck: boolean) {
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus | null>(null);
  const [isChecking, setIsChecking] = useState(false);
  const [isDownloading, setIsDownloading] = useState(false);
  const [downloadProgress, setDownloadProgress] = useState<DownloadProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [isHeavy, setIsHeavy] = useState(false);
  const [routeKnown, setRouteKnown] = useState(false);
  const [heavyStatus, setHeavyStatus] = useState<HeavyStage>("idle");
  const [updateSize, setUpdateSize] = useState<string | null>(null);
  // The route answers belong to: an answer of the other route is not shown.
  const route = useRef<boolean | null>(null);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const settle = (heavy: boolean) => {
      if (!alive.current) return;
      route.current = heavy;
      setIsHeavy(heavy);
      setRouteKnown(true);
    };
    updatesApi.now.isHeavyBundle().then(
      (heavy) => settle(heavy === true),
      () => settle(false),
    );
    return () => {
      alive.current = false;
    };
  }, []);

  const sizeLookup = useCallback(async () => {
    try {
      const info = await updatesApi.now.checkHeavyUpdate();
      if (info.available && info.size) setUpdateSize(formatDownloadSize(info.size));
    } catch {
      // the size stays as it was
    }
  }, []);

  // Each answer is shown only while its route is the current one.
  const statusCheck = useCallback(
    async (heavy: boolean): Promise<UpdateStatus | null> => {
      const status = heavy ? await heavyStatusCheck() : await releaseStatusCheck();
      if (!alive.current || route.current !== heavy) return null;
      setUpdateStatus(status);
      if (heavy && status.available) void sizeLookup();
      return status;
    },
    [sizeLookup],
  );

  useEffect(() => {
    if (!silentCheck || !routeKnown) return;
    statusCheck(isHeavy).catch((err) => console.error("Silent update check failed:", err));
  }, [silentCheck, routeKnown, isHeavy, statusCheck]);

  const checkForUpdates = useCallback(async () => {
    setIsChecking(true);
    setError(null);
    setNotice(null);
    try {
      const status = await statusCheck(route.current ?? isHeavy);
      setDismissed(false);
      if (status?.checkFailed) setError("Failed to check for updates");
    } catch (err) {
      setError(thrownMessage(err, "Failed to check for updates"));
    } finally {
      if (alive.current) setIsChecking(false);
    }
  }, [statusCheck, isHeavy]);

  const heavyInstall = useCallback(async (): Promise<boolean> => {
    let unlisten: UnlistenFn | null = null;
    try {
      const info = await updatesApi.now.checkHeavyUpdate();
      if (!info.available || !info.url || !info.sha256) return false;
      unlisten = await listen<DownloadProgress>("heavy-update-progress", (e) =>
        setDownloadProgress({ downloaded: e.payload.downloaded, total: e.payload.total }),
      );
      setHeavyStatus("downloading");
      const path = await updatesApi.now.download(info.url);
      setHeavyStatus("verifying");
      const verified = await updatesApi.now.verify(path, info.sha256);
      if (!verified) throw new Error(MISMATCH);
      setHeavyStatus("installing");
      await updatesApi.now.install(path);
      setHeavyStatus("restarting");
      await restart();
      return true;
    } catch (err) {
      console.error("Heavy update failed:", err);
      throw err;
    } finally {
      unlisten?.();
    }
  }, []);

  const releaseInstall = useCallback(async (): Promise<boolean> => {
    try {
      const release = await checkRelease();
      if (!release) return false;
      let total = 0;
      let downloaded = 0;
      await downloadAndInstall(release, (m) => {
        if (m.event === "Started") total = m.data.contentLength ?? 0;
        else if (m.event === "Progress") {
          downloaded += m.data.chunkLength;
          if (total > 0) setDownloadProgress({ downloaded, total });
        }
      });
      await restart();
      return true;
    } catch (err) {
      console.error("Failed to download/install update:", err);
      throw err;
    }
  }, []);

  const installUpdate = useCallback(async () => {
    if (!updateStatus?.available) return;
    setIsDownloading(true);
    setError(null);
    setNotice(null);
    try {
      const installed = await (isHeavy ? heavyInstall() : releaseInstall());
      if (!installed && alive.current) {
        // Nothing newer on a fresh look: say so instead of staying busy.
        setIsDownloading(false);
        setHeavyStatus("idle");
        setDownloadProgress(null);
        setUpdateStatus((s) => (s ? { ...s, available: false } : s));
        setNotice("No update available");
      }
    } catch (err) {
      if (!alive.current) return;
      setError(thrownMessage(err, "Failed to install update"));
      setIsDownloading(false);
      setHeavyStatus("idle");
    }
  }, [updateStatus, isHeavy, heavyInstall, releaseInstall]);

  const dismissUpdate = useCallback(() => setDismissed(true), []);

  return {
    updateAvailable: !!updateStatus?.available && !dismissed,
    updateStatus,
    isChecking,
    isDownloading,
    downloadProgress,
    error,
    notice,
    dismissed,
    isHeavy,
    heavyStatus,
    updateSize,
    checkForUpdates,
    installUpdate,
    dismissUpdate,
  };
}

export type SoftwareUpdates = ReturnType<typeof useSoftwareUpdates>;
