import { useEffect, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { thrownMessage } from "../shared/errorText";
import { formatBytes } from "../shared/formatBytes";
import { useSettingsApi } from "./api";

export interface GpuStatus {
  success?: boolean;
  gpu_detected?: boolean;
  gpu_name?: string | null;
  gpu_vram_gb?: number | null;
  driver_version?: string | null;
  cuda_available?: boolean;
  torch_version?: string | null;
  torch_cuda_version?: string | null;
  upgrade_available?: boolean;
  is_frozen?: boolean;
}
interface Progress {
  success?: boolean;
  status?: string;
  phase?: string;
  downloaded_bytes?: number;
  total_bytes?: number;
  speed_mbps?: number;
  eta_seconds?: number;
  error?: string;
}

const POLL_MS = 1000;
const PHASES: Record<string, string> = {
  torch: "Downloading CUDA PyTorch...",
  torchaudio: "Downloading CUDA torchaudio...",
  extracting: "Extracting files...",
  verifying: "Verifying installation...",
  "pip install": "Installing via pip...",
};

export function timeLeft(seconds: number): string {
  if (seconds <= 0) return "";
  return seconds > 60 ? `${Math.floor(seconds / 60)}m left` : `${Math.round(seconds)}s left`;
}

/** The card's title follows the last status. */
export function gpuTitle(status: GpuStatus | null): string {
  return `${status?.cuda_available ? "⚡" : "🖥️"} GPU Acceleration`;
}

export function GpuCard({ status, onCheck }: { status: GpuStatus | null; onCheck: () => void }) {
  const api = useSettingsApi();
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reverting, setReverting] = useState(false);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const poll = async (installId: string) => {
    while (mounted.current) {
      let answer: Progress;
      try {
        answer = (await api.gpuInstallProgress(installId)) as Progress;
      } catch {
        setInstalling(false);
        return;
      }
      if (answer?.success !== true) {
        // A refused progress answer ends the installation view with its reason.
        setError(answer?.error ?? "GPU installation progress is not available");
        setInstalling(false);
        return;
      }
      setProgress(answer);
      if (answer.status === "completed") {
        setInstalling(false);
        onCheck();
        return;
      }
      if (answer.status === "failed") {
        setError(answer.error ?? "GPU installation failed");
        setInstalling(false);
        return;
      }
      await new Promise((r) => window.setTimeout(r, POLL_MS));
    }
  };

  const install = async () => {
    setInstalling(true);
    setProgress(null);
    setError(null);
    try {
      const answer = (await api.installGpu()) as { success?: unknown; install_id?: unknown; error?: unknown } | null;
      if (answer?.success === true && typeof answer.install_id === "string") return void poll(answer.install_id);
      setError(typeof answer?.error === "string" ? answer.error : "Failed to start GPU installation");
    } catch (err) {
      setError(thrownMessage(err, "Failed to install GPU acceleration"));
    }
    setInstalling(false);
  };

  const revert = async () => {
    if (!window.confirm("Revert to CPU-only PyTorch? You can re-install GPU acceleration later.")) return;
    setReverting(true);
    try {
      const answer = (await api.uninstallGpu()) as { success?: unknown; error?: unknown } | null;
      if (answer?.success === true) onCheck();
      else setError(typeof answer?.error === "string" ? answer.error : "Failed to uninstall GPU acceleration");
    } catch (err) {
      // A command's failure arrives as plain text: the card names the step, the reason goes to the log.
      console.error("Failed to uninstall GPU acceleration:", err);
      setError(thrownMessage(err, "Failed to uninstall"));
    } finally {
      setReverting(false);
    }
  };

  const total = progress?.total_bytes ?? 0;
  const done = progress?.downloaded_bytes ?? 0;
  const speed = progress?.speed_mbps ?? 0;
  const eta = progress?.eta_seconds ?? 0;

  return (
    <>
      <p className="text-sm text-secondary">Use your NVIDIA GPU to accelerate local TTS and voice generation.</p>
      {error && (
        <div role="alert" className="flex items-center justify-between gap-2 rounded border border-accent-danger/40 bg-accent-danger/10 p-2 text-sm text-accent-danger">
          <span>{error}</span>
          <Button size="sm" variant="secondary" onClick={() => setError(null)}>
            Dismiss
          </Button>
        </div>
      )}
      {!status ? (
        <p className="text-sm text-tertiary">Checking GPU status...</p>
      ) : (
        <>
          <div className="grid grid-cols-2 gap-3 text-sm">
            <div className="rounded border border-glass-border p-2">
              <div className="font-medium">GPU Hardware</div>
              <div className={status.gpu_detected ? "text-[#00ff88]" : "text-tertiary"}>{status.gpu_detected ? "Detected" : "Not Found"}</div>
              {status.gpu_detected && (
                <>
                  <div>Name: {status.gpu_name}</div>
                  {status.gpu_vram_gb != null && <div>VRAM: {status.gpu_vram_gb} GB</div>}
                  {status.driver_version && <div>Driver: v{status.driver_version}</div>}
                </>
              )}
            </div>
            <div className="rounded border border-glass-border p-2">
              <div className="font-medium">PyTorch</div>
              <div className={status.cuda_available ? "text-[#00ff88]" : "text-accent-warning"}>{status.cuda_available ? "GPU (CUDA)" : "CPU Only"}</div>
              {status.torch_version && <div>Version: {status.torch_version}</div>}
              {status.torch_cuda_version && <div>CUDA Version: {status.torch_cuda_version}</div>}
            </div>
          </div>
          {status.upgrade_available && !installing && (
            <>
              <p className="text-sm">
                Your NVIDIA GPU can accelerate Kokoro TTS and Qwen3 voice generation. Download CUDA PyTorch (~2 GB) to enable GPU acceleration.
              </p>
              <Button size="sm" onClick={() => void install()}>
                Download GPU Acceleration (~2 GB)
              </Button>
            </>
          )}
          {installing && (
            <div className="flex flex-col gap-1 text-sm">
              <span>{(progress?.phase && PHASES[progress.phase]) ?? "Preparing..."}</span>
              <div className="h-2 overflow-hidden rounded bg-bg-tertiary">
                <div className={`h-full bg-accent-primary ${total > 0 ? "" : "animate-pulse"}`} style={{ width: total > 0 ? `${Math.round((done / total) * 100)}%` : "100%" }} />
              </div>
              <div className="flex justify-between text-xs text-tertiary">
                <span>{total > 0 ? `${formatBytes(done)} / ${formatBytes(total)}` : progress?.phase === "extracting" ? "Extracting..." : "Calculating..."}</span>
                <span>
                  {speed > 0 && `${speed} MB/s`}
                  {speed > 0 && eta > 0 && " • "}
                  {timeLeft(eta)}
                </span>
              </div>
            </div>
          )}
          {status.cuda_available && !installing && (
            <>
              <p className="text-sm">
                GPU acceleration is active. Kokoro TTS and Qwen3 voice generation will use your {status.gpu_name} for faster processing.
              </p>
              {status.is_frozen && (
                <Button size="sm" variant="secondary" disabled={reverting} onClick={() => void revert()}>
                  {reverting ? "Reverting..." : "Revert to CPU Only"}
                </Button>
              )}
            </>
          )}
          {status.gpu_detected === false && (
            <p className="text-sm text-tertiary">
              No NVIDIA GPU detected. TTS runs on CPU which works well for Kokoro's lightweight 82M model. An NVIDIA GPU with 4+ GB VRAM is recommended for Qwen3 voice design and cloning.
            </p>
          )}
          {progress?.status === "completed" && (
            <div className="rounded border border-[#00ff88]/40 bg-[#00ff88]/10 p-2 text-sm text-[#00ff88]">
              GPU acceleration installed! Restart Wisps to activate.
            </div>
          )}
        </>
      )}
    </>
  );
}
