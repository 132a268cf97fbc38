import { Button } from "../shared/Button";
import type { SoftwareUpdates } from "./useSoftwareUpdates";

function installLabel(u: SoftwareUpdates): string {
  if (!u.isDownloading) return "Install Now";
  if (u.isHeavy && u.heavyStatus !== "idle" && u.heavyStatus !== "downloading") {
    if (u.heavyStatus === "verifying") return "Verifying...";
    if (u.heavyStatus === "installing") return "Installing...";
    if (u.heavyStatus === "restarting") return "Restarting...";
    return "Updating...";
  }
  return "Downloading...";
}

/** What the section shows for the update state it is given. */
export function SoftwareUpdatesSection({ updates: u }: { updates: SoftwareUpdates }) {
  const progress = u.isDownloading && u.downloadProgress && u.downloadProgress.total > 0 ? u.downloadProgress : null;
  const share = progress ? Math.min(1, progress.downloaded / progress.total) : 0;
  const status = u.updateStatus;
  return (
    <>
      <p className="text-sm text-secondary">Keep Wisps up to date with the latest features and security fixes.</p>
      {u.updateAvailable && status && (
        <div className="flex flex-col gap-3 rounded-lg border border-accent-primary/40 bg-accent-primary/10 p-4" data-testid="update-available">
          <div>
            <p className="font-semibold">Update Available!</p>
            <p className="text-sm text-secondary">
              Version {status.newVersion} is ready to install{u.updateSize ? ` (${u.updateSize} download)` : ""}
            </p>
          </div>
          {progress && (
            <div className="flex items-center gap-3">
              <div className="h-2 flex-1 overflow-hidden rounded-full bg-glass-border" role="progressbar" aria-valuenow={Math.round(share * 100)}>
                <div className="h-full bg-accent-primary" style={{ width: `${share * 100}%` }} />
              </div>
              {u.isHeavy && <span className="text-sm text-secondary">{Math.round(share * 100)}%</span>}
            </div>
          )}
          <div className="flex gap-2">
            <Button variant="secondary" size="sm" onClick={u.dismissUpdate}>
              Later
            </Button>
            <Button size="sm" disabled={u.isDownloading} onClick={() => void u.installUpdate()}>
              {installLabel(u)}
            </Button>
          </div>
        </div>
      )}
      <div className="flex items-center justify-between gap-4">
        <div>
          <p className="text-sm text-secondary">Current Version</p>
          <p className="font-mono" data-testid="current-version">
            {status?.currentVersion ? status.currentVersion : "Unknown"}
          </p>
        </div>
        <Button variant="secondary" size="sm" disabled={u.isChecking} onClick={() => void u.checkForUpdates()}>
          {u.isChecking ? "Checking..." : "Check for Updates"}
        </Button>
      </div>
      {u.error && <p className="text-sm text-red-400">Error: {u.error}</p>}
      {!u.error && u.notice && <p className="text-sm text-secondary">{u.notice}</p>}
      {status && !status.available && !u.error && !u.notice && !u.isChecking && (
        // A failed check knows nothing about newer versions: it reads as an error, never as "latest".
        status.checkFailed ? (
          <p role="alert" className="text-sm text-red-400">
            Failed to check for updates
          </p>
        ) : (
          <p className="text-sm text-green-400">✓ You're running the latest version</p>
        )
      )}
    </>
  );
}
