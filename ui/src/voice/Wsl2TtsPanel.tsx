// The speech server hosted in WSL2 on Windows: its status, its set-up with progress, start,
// stop, removal and the WSL2 install. The voice settings show it only on Windows.
import { useCallback, useEffect, useState } from "react";
import { Button } from "../shared/Button";
import { Card } from "../shared/Card";
import { cx } from "../shared/cx";
import { session } from "../shell/ports";
import { useVoiceApi } from "./api";
import { thrownMessage } from "../shared/errorText";

type Status = Record<string, unknown>;
type Progress = Record<string, unknown>;
const flag = (s: Status | null, key: string) => s?.[key] === true;
const str = (v: unknown) => (typeof v === "string" && v ? v : null);

export function statusLabel(status: Status | null, starting: boolean): string {
  if (!status) return "Loading...";
  if (!flag(status, "wsl2_installed") || !flag(status, "ubuntu_installed")) return "Setup Required";
  if (flag(status, "setup_complete")) {
    if (flag(status, "server_ready") || flag(status, "server_running")) return "Ready";
    return starting ? "Starting..." : "Stopped";
  }
  return "Ready to Install";
}

function Chip({ on, label }: { on: boolean; label: string }) {
  return <span className={cx("rounded-full px-2 py-0.5 text-xs", on ? "bg-green-500/15 text-green-300" : "bg-white/5 text-tertiary")}>{on ? "✓" : "○"} {label}</span>;
}

const GUIDE = ["Open PowerShell as Administrator", "Run: ", "Restart your computer when prompted", "After restart, Ubuntu will finish installing (create a username/password)", "Come back here and click Refresh"];

export function Wsl2TtsPanel() {
  const api = useVoiceApi();
  const userId = session.use((s) => s.userId);
  const [status, setStatus] = useState<Status | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [settingUp, setSettingUp] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [busy, setBusy] = useState({ start: false, stop: false, uninstall: false, install: false });
  const [confirming, setConfirming] = useState(false);
  const [installMessage, setInstallMessage] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(false);

  const refresh = useCallback(async () => {
    if (!userId) return;
    setLoading(true);
    setError(null);
    try {
      setStatus(await api.wsl2Status());
    } catch (err) {
      setError(thrownMessage(err, "Failed to check status"));
    } finally {
      setLoading(false);
    }
  }, [userId]);
  useEffect(() => void refresh(), [refresh]);

  useEffect(() => {
    if (!settingUp || !userId) return;
    const timer = setInterval(() => {
      api
        .wsl2SetupProgress()
        .then((p) => {
          setProgress(p);
          if (p?.stage === "complete" || str(p?.error)) {
            setSettingUp(false);
            void refresh();
          }
        })
        .catch((err) => console.error("Failed to get setup progress:", err));
    }, 1000);
    return () => clearInterval(timer);
  }, [settingUp, userId, refresh]);

  const act = async (key: keyof typeof busy | null, call: () => Promise<{ success?: boolean; error?: string | null; message?: unknown } | null>, fixed: string, after?: (a: { message?: unknown }) => void) => {
    setError(null);
    if (key) setBusy((b) => ({ ...b, [key]: true }));
    try {
      const answer = await call();
      if (answer?.success !== true) setError(str(answer?.error) ?? fixed);
      else after?.(answer);
    } catch (err) {
      setError(thrownMessage(err, fixed));
    } finally {
      if (key) setBusy((b) => ({ ...b, [key]: false }));
    }
  };

  const setUp = async () => {
    setSettingUp(true);
    setProgress({ success: true, stage: "starting", stage_name: "Starting setup...", percentage: 0, message: "Initializing..." });
    await act(null, () => api.setupWsl2(), "Setup failed");
    setSettingUp(false);
    void refresh();
  };

  if (loading) return <p className="text-sm text-tertiary">Checking local TTS status...</p>;
  const label = statusLabel(status, busy.start);
  const running = flag(status, "server_ready") || flag(status, "server_running");
  const colour = !status ? "text-tertiary" : running ? "text-green-400" : busy.start ? "text-yellow-300" : flag(status, "setup_complete") ? "text-secondary" : "text-yellow-300";
  const missingWsl = !flag(status, "wsl2_installed");

  return (
    <Card className="flex flex-col gap-3 p-4">
      <div className="flex cursor-pointer items-center gap-2" onClick={() => setExpanded((e) => !e)}>
        <span className="inline-block transition-transform" style={{ transform: expanded ? "rotate(90deg)" : "none" }}>
          ▶
        </span>
        <span className="font-semibold">Local TTS (WSL2)</span>
        <span className={cx("text-sm", colour)}>• {label}</span>
        {flag(status, "server_ready") && <span className="rounded-full bg-green-500/15 px-2 text-xs text-green-300">Server Running</span>}
        <button type="button" className="ml-auto" onClick={(e) => (e.stopPropagation(), void refresh())}>
          ↻
        </button>
      </div>
      {error && (
        <div role="alert" className="flex justify-between rounded-md border border-red-500/40 bg-red-500/10 p-2 text-sm text-red-300">
          <span>{error}</span>
          <button type="button" onClick={() => setError(null)}>
            Dismiss
          </button>
        </div>
      )}
      {expanded && (
        <div className="flex flex-col gap-3 text-sm">
          {flag(status, "gpu_detected") && (
            <div className="rounded-md bg-green-500/10 p-2 text-green-300">
              ✓ GPU Ready <div className="text-xs">{str(status?.gpu_name)}{str(status?.cuda_version) && ` • CUDA ${str(status?.cuda_version)}`}</div>
            </div>
          )}
          {settingUp && progress && (
            <div className="flex flex-col gap-1">
              <div className="flex justify-between">
                <span>{String(progress.stage_name ?? "")}</span>
                <span>{Number(progress.percentage ?? 0)}%</span>
              </div>
              <div className="h-2 rounded bg-white/10">
                <div className="h-full rounded bg-accent-primary" style={{ width: `${Number(progress.percentage ?? 0)}%` }} />
              </div>
              {str(progress.message) && <span className="text-xs">{str(progress.message)}</span>}
              {str(progress.error) && <span className="text-xs text-red-300">Error: {str(progress.error)}</span>}
            </div>
          )}
          {status && !settingUp && (missingWsl || !flag(status, "ubuntu_installed")) && (
            <div className="flex flex-col gap-2">
              <strong>⚠️ Prerequisites Required</strong>
              <span>✗ {missingWsl ? "WSL2 not installed" : "Ubuntu not installed in WSL2"}</span>
              {installMessage && <div className="rounded-md bg-green-500/10 p-2 text-green-300">{installMessage}</div>}
              {missingWsl && (
                <Button
                  size="sm"
                  disabled={busy.install}
                  onClick={() => {
                    setInstallMessage(null);
                    void act("install", () => api.installWsl2(), "Failed to install WSL2", (a) => {
                      setInstallMessage(str(a.message) ?? "WSL2 installation started. Please restart your computer when prompted, then return here.");
                      setTimeout(() => void refresh(), 2000);
                    });
                  }}
                >
                  {busy.install ? "Installing WSL2..." : "🚀 Install WSL2 with Ubuntu (Requires Admin)"}
                </Button>
              )}
              <span>{missingWsl ? "Or install manually:" : "To install Ubuntu in WSL2:"}</span>
              <ol className="list-decimal pl-5">
                {GUIDE.map((step, i) => (
                  <li key={step}>{i === 1 ? <>Run: <code>wsl --install -d Ubuntu-22.04</code></> : step}</li>
                ))}
              </ol>
            </div>
          )}
          {status && !settingUp && !missingWsl && flag(status, "ubuntu_installed") && flag(status, "setup_complete") && (
            <div className="flex flex-col gap-2">
              <strong>✓ Local TTS Ready {running && <span className="text-xs text-green-300">Server Ready</span>}</strong>
              {flag(status, "gpu_detected") && (
                <div className="text-xs text-secondary" data-testid="ready-gpu">
                  GPU: {str(status.gpu_name)}
                  {str(status.cuda_version) && ` • CUDA ${str(status.cuda_version)}`}
                </div>
              )}
              <div className="flex flex-wrap gap-1">
                {(["pytorch_installed:PyTorch", "qwen_tts_installed:qwen-tts", "model_downloaded:Model", "gpu_detected:GPU", "server_running:Server"] as const).map((p) => {
                  const [key, name] = p.split(":");
                  return <Chip key={key} on={flag(status, key)} label={name} />;
                })}
              </div>
              {flag(status, "server_running") ? (
                <Button size="sm" variant="secondary" disabled={busy.stop} onClick={() => void act("stop", () => api.stopWsl2Server(), "Failed to stop server", () => void refresh())}>
                  {busy.stop ? "Stopping..." : "Stop Server"}
                </Button>
              ) : (
                <Button size="sm" disabled={busy.start} onClick={() => void act("start", () => api.startWsl2Server() as Promise<{ success?: boolean; error?: string | null } | null>, "Failed to start server", () => void refresh())}>
                  {busy.start ? "Starting..." : "Start Server"}
                </Button>
              )}
              <span className="text-xs text-tertiary">
                {flag(status, "server_running") ? "Server ready. Model loads on first TTS request (~45s). Subsequent requests are fast." : "Start the server to enable local TTS generation."}
              </span>
              {confirming ? (
                <div className="flex flex-col gap-1">
                  <span>This will remove all WSL2 TTS files including the downloaded model (~4GB). Are you sure?</span>
                  <div className="flex gap-2">
                    <Button size="sm" variant="danger" disabled={busy.uninstall} onClick={() => (setConfirming(false), void act("uninstall", () => api.uninstallWsl2(), "Failed to uninstall", () => void refresh()))}>
                      {busy.uninstall ? "Uninstalling..." : "Yes, Uninstall"}
                    </Button>
                    <Button size="sm" variant="ghost" onClick={() => setConfirming(false)}>
                      Cancel
                    </Button>
                  </div>
                </div>
              ) : (
                <button type="button" className="self-start text-xs underline" onClick={() => setConfirming(true)}>
                  Uninstall Local TTS
                </button>
              )}
            </div>
          )}
          {status && !settingUp && !missingWsl && flag(status, "ubuntu_installed") && !flag(status, "setup_complete") && (
            <div className="flex flex-col gap-2">
              <strong>🚀 Ready to Set Up</strong>
              <div className="flex flex-wrap gap-1">
                {(["wsl2_installed:WSL2", "ubuntu_installed:Ubuntu", "venv_exists:Python venv", "pytorch_installed:PyTorch", "qwen_tts_installed:qwen-tts", "model_downloaded:Model"] as const).map((p) => {
                  const [key, name] = p.split(":");
                  return <Chip key={key} on={flag(status, key)} label={name} />;
                })}
              </div>
              <span>This will set up Qwen3-TTS in WSL2 for high-quality local voice synthesis. The setup downloads about 4GB of model files and may take 10-20 minutes.</span>
              <Button size="sm" disabled={settingUp} onClick={() => void setUp()}>
                {settingUp ? "Setting up..." : "Set Up Local TTS"}
              </Button>
            </div>
          )}
          <div className="text-xs text-tertiary">
            <strong>About Local TTS:</strong>
            <ul className="list-disc pl-5">
              <li>Uses Qwen3-TTS 1.7B model for high-quality voice synthesis</li>
              <li>Runs entirely on your GPU via WSL2 Ubuntu</li>
              <li>No internet required after setup</li>
              <li>Supports 9 preset voices and 10 languages</li>
              <li>Requires ~6GB VRAM and ~10GB disk space</li>
            </ul>
          </div>
        </div>
      )}
    </Card>
  );
}
