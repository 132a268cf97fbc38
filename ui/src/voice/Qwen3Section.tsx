// The local Qwen3 voice models: the preferred size, the downloaded models, and downloads with
// their progress (polled every 500 ms until they end).
import { useCallback, useEffect, useRef, useState } from "react";
import { cx } from "../shared/cx";
import { formatBytes } from "../shared/formatBytes";
import { MODEL_SIZES, QWEN3_MODELS, formatEta } from "./voiceOptions";
import { thrownMessage } from "../shared/errorText";
import { session } from "../shell/ports";
import { useVoiceApi } from "./api";

interface Status {
  model_variant?: string;
  models_downloaded: string[];
}
interface Figures {
  percentage: number;
  currentFile: string;
  speed: number;
  eta: number;
  filesCompleted: number;
  filesTotal: number;
  downloaded: number;
  total: number;
}
const NO_FIGURES: Figures = { percentage: 0, currentFile: "", speed: 0, eta: 0, filesCompleted: 0, filesTotal: 0, downloaded: 0, total: 0 };
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const text = (v: unknown, fallback: string) => (typeof v === "string" && v ? v : fallback);

export function Qwen3Section({ onError }: { onError: (text: string) => void }) {
  const api = useVoiceApi();
  const userId = session.use((s) => s.userId);
  const [status, setStatus] = useState<Status | null>(null);
  const [size, setSize] = useState("1.7B");
  const [updatingSize, setUpdatingSize] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [figures, setFigures] = useState<Figures>(NO_FIGURES);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const checkStatus = useCallback(async () => {
    if (!userId) return;
    try {
      const answer = await api.qwen3Status();
      if (answer?.success !== true || !mounted.current) return;
      const downloaded = Array.isArray(answer.models_downloaded) ? answer.models_downloaded.filter((m): m is string => typeof m === "string") : [];
      setStatus({ model_variant: typeof answer.model_variant === "string" ? answer.model_variant : undefined, models_downloaded: downloaded });
      if (typeof answer.model_variant === "string") setSize(answer.model_variant);
    } catch (err) {
      console.error("Failed to check Qwen3 status:", err);
    }
  }, [userId]);
  useEffect(() => void checkStatus(), [checkStatus]);

  if (!status) return null;

  const changeSize = async (variant: string) => {
    setUpdatingSize(true);
    try {
      const answer = await api.setQwen3Variant(variant);
      if (answer?.success === true) setSize(variant);
      else onError(text(answer?.error, "Failed to update model variant"));
    } catch (err) {
      onError(thrownMessage(err, "Failed to update model variant"));
    } finally {
      setUpdatingSize(false);
    }
  };

  const poll = async (downloadId: string) => {
    try {
      const p = await api.qwen3Progress(downloadId);
      if (p?.success !== true || !mounted.current) return;
      setFigures({
        percentage: num(p.percentage),
        currentFile: typeof p.current_file === "string" ? p.current_file : "",
        speed: num(p.speed_mbps),
        eta: num(p.eta_seconds),
        filesCompleted: num(p.files_completed),
        filesTotal: num(p.files_total),
        downloaded: num(p.downloaded_bytes),
        total: num(p.total_bytes),
      });
      if (p.status === "completed") {
        setDownloading(null);
        void checkStatus();
      } else if (p.status === "failed") {
        onError(text(p.error, "Download failed"));
        setDownloading(null);
      } else if (p.status === "cancelled") {
        setDownloading(null);
      } else {
        setTimeout(() => void poll(downloadId), 500);
      }
    } catch {
      if (mounted.current) setDownloading(null);
    }
  };

  const download = async (modelName: string) => {
    setDownloading(modelName);
    setFigures((f) => ({ ...f, percentage: 0 }));
    try {
      const answer = await api.downloadQwen3(modelName);
      if (answer?.success === true && typeof answer.download_id === "string") {
        void poll(answer.download_id);
      } else {
        onError(text(answer?.error, "Failed to start download"));
        setDownloading(null);
      }
    } catch (err) {
      onError(thrownMessage(err, "Failed to download model"));
      setDownloading(null);
    }
  };

  const remove = async (modelName: string) => {
    if (!window.confirm(`Delete ${modelName}? This will remove the downloaded model files.`)) return;
    try {
      const answer = await api.deleteQwen3(modelName);
      if (answer?.success === true) void checkStatus();
      else onError(text(answer?.error, "Failed to delete model"));
    } catch (err) {
      onError(thrownMessage(err, "Failed to delete model"));
    }
  };

  return (
    <div className="flex flex-col gap-3 rounded-lg border border-glass-border p-4" aria-label="Qwen voice models">
      <button type="button" className="flex items-center justify-between text-left" onClick={() => setExpanded((e) => !e)} aria-expanded={expanded}>
        <span>
          <span className="block font-semibold">📥 Download Qwen Voice Models</span>
          <span className="block text-xs text-tertiary">Download AI models to enable voice design, cloning, and presets</span>
        </span>
        <span className="inline-block transition-transform" style={{ transform: expanded ? "rotate(180deg)" : "none" }}>
          ▼
        </span>
      </button>
      {expanded && (
        <>
          <label className="flex flex-col gap-1 text-sm">
            Model Size
            <span className="text-xs text-tertiary">Larger = better quality, Smaller = faster</span>
            <select className="glass-input" value={size} disabled={updatingSize} onChange={(e) => void changeSize(e.target.value)}>
              {MODEL_SIZES.map((m) => (
                <option key={m.value} value={m.value}>
                  {m.label}
                </option>
              ))}
            </select>
          </label>
          <div className="flex flex-wrap gap-2 text-xs">
            {status.models_downloaded.length === 0 ? (
              <span className="text-tertiary">No models downloaded yet</span>
            ) : (
              status.models_downloaded.map((m) => (
                <span key={m} className="rounded-full bg-green-500/15 px-2 py-0.5 text-green-300">
                  ✓ {m}
                </span>
              ))
            )}
          </div>
          {downloading ? (
            <div className="flex flex-col gap-1 text-sm" data-testid="model-download">
              <div className="flex justify-between">
                <span>Downloading {downloading}</span>
                <span>{figures.filesTotal > 0 ? `${figures.filesCompleted}/${figures.filesTotal} files` : "Preparing..."}</span>
              </div>
              <div className="h-2 overflow-hidden rounded bg-white/10">
                <div
                  role="progressbar"
                  aria-valuenow={figures.total > 0 ? figures.percentage : undefined}
                  className={cx("h-full bg-accent-primary", figures.total === 0 && "w-full animate-pulse")}
                  style={figures.total > 0 ? { width: `${figures.percentage}%` } : undefined}
                />
              </div>
              <div className="flex justify-between text-xs text-tertiary">
                <span>
                  {figures.total > 0
                    ? `${figures.percentage.toFixed(1)}% • ${formatBytes(figures.downloaded)} / ${formatBytes(figures.total)}`
                    : "Calculating size..."}
                </span>
                <span>
                  {figures.speed > 0 && `${figures.speed.toFixed(1)} MB/s`}
                  {figures.speed > 0 && figures.eta > 0 && " • "}
                  {figures.eta > 0 && formatEta(figures.eta)}
                </span>
              </div>
              {figures.currentFile && (
                <div className="truncate text-xs text-tertiary" title={figures.currentFile}>
                  📄 {figures.currentFile}
                </div>
              )}
            </div>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {QWEN3_MODELS.map((m) => {
                const have = status.models_downloaded.includes(m.name);
                return (
                  <div key={m.name} className="flex gap-1">
                    <button
                      type="button"
                      disabled={have}
                      className="flex-1 rounded-md border border-glass-border px-2 py-1 text-left text-sm disabled:opacity-70"
                      onClick={() => void download(m.name)}
                    >
                      {have ? "✓ " : "⬇️ "}
                      {m.name} ({m.size})
                    </button>
                    {have && (
                      <button type="button" title={`Delete ${m.name}`} onClick={() => void remove(m.name)}>
                        🗑️
                      </button>
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </>
      )}
    </div>
  );
}
