import { useEffect, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { errorText } from "../shared/errorText";
import { listen } from "../shell/native";
import { MODEL_SERVER_MISSING } from "../shared/modelServerHelp";
import { formatBytes } from "../shared/formatBytes";
import type { ShowToast } from "./toast";
import { session } from "../shell/ports";
import { settingsApi, useSettingsApi } from "./api";

export const PULL_PROGRESS_EVENT = "ollama-pull-progress";

export interface PullProgress {
  status: string;
  completed: number | null;
  total: number | null;
}

interface PullEvent {
  model?: string;
  status?: string;
  completed?: number | null;
  total?: number | null;
}

const isCount = (v: unknown): v is number => typeof v === "number" && v >= 0;

/**
 * The local model server's models and pulls. Progress arrives as events for every pull, also
 * those started elsewhere; the "done" event ends a pull and lists the models again.
 */
export function useModelPulls(toast: ShowToast) {
  const [models, setModels] = useState<string[]>([]);
  /** Whether the server answered the last check; null before the first. */
  const [serverUp, setServerUp] = useState<boolean | null>(null);
  const [pulling, setPulling] = useState<string | null>(null);
  const [progress, setProgress] = useState<PullProgress | null>(null);
  const busy = useRef(false);

  const check = async () => {
    try {
      const status = await settingsApi.now.ollamaStatus();
      setServerUp(status.running === true);
      if (status.running) setModels(status.models);
    } catch (err) {
      setServerUp(false);
      console.error("Failed to check Ollama models:", err);
    }
  };

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    void listen<PullEvent>(PULL_PROGRESS_EVENT, ({ payload }) => {
      if (payload.status === "done") {
        setProgress(null);
        setPulling(null);
        busy.current = false;
        void check();
      } else {
        setProgress({ status: payload.status ?? "", completed: isCount(payload.completed) ? payload.completed : null, total: isCount(payload.total) ? payload.total : null });
      }
    }).then((fn) => (gone ? fn() : (unlisten = fn)));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  /** Resolves once the pull has ended; a failure clears the state and rejects. */
  const pullOne = async (name: string) => {
    busy.current = true;
    setPulling(name);
    setProgress({ status: "starting...", completed: null, total: null });
    try {
      await settingsApi.now.pullOllamaModel(name);
    } catch (err) {
      setPulling(null);
      setProgress(null);
      busy.current = false;
      throw err;
    }
  };

  const pull = (name: string) => {
    if (busy.current) return;
    pullOne(name).catch((err) => toast(`Failed to pull ${name}: ${errorText(err)}`, "error"));
  };

  const updateAll = async () => {
    if (busy.current || models.length === 0) return;
    for (const name of [...models]) {
      try {
        await pullOne(name);
      } catch (err) {
        console.error(`Failed to pull ${name}:`, err);
      }
    }
  };

  return { models, serverUp, pulling, progress, check, pull, updateAll };
}

interface VoiceStatus {
  kokoro_installed?: unknown;
  sentence_transformers_installed?: unknown;
  whisper_installed?: unknown;
}

const VOICE_ROWS = [
  ["kokoro_installed", "Kokoro TTS 82M"],
  ["sentence_transformers_installed", "Sentence Transformers"],
  ["whisper_installed", "Whisper STT"],
] as const;

const texts = (v: unknown) => (Array.isArray(v) ? v.map(String) : []);

/** The voice and embedding models: whether their files are there, and downloading them again. */
function VoiceModels({ opened }: { opened: number }) {
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const [status, setStatus] = useState<VoiceStatus | null>(null);
  const [running, setRunning] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const busy = useRef(false);

  const check = async () => {
    if (!userId) return;
    try {
      setStatus((await api.localTtsModels()) as VoiceStatus);
    } catch (err) {
      console.error("Failed to check TTS models:", err);
    }
  };

  useEffect(() => {
    if (opened > 0) void check();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened]);

  // The backend answers once the download has ended, with what it updated and what failed.
  const redownload = async () => {
    if (!userId || busy.current) return;
    busy.current = true;
    setRunning(true);
    setMessage(null);
    try {
      const answer = (await api.updateLocalTtsModels()) as { success?: unknown; updated?: unknown; errors?: unknown } | null;
      if (answer?.success === true) {
        const updated = texts(answer.updated);
        setMessage(`Updated: ${updated.length ? updated.join(", ") : "already up to date"}`);
      } else {
        setMessage(`Errors: ${texts(answer?.errors).join("; ")}`);
      }
      await check();
    } catch (err) {
      setMessage(`Failed: ${errorText(err)}`);
    } finally {
      busy.current = false;
      setRunning(false);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <h4 className="font-semibold">🎙️ Voice &amp; Embedding Models</h4>
      {status ? (
        VOICE_ROWS.map(([key, name]) => (
          <div key={key} className="flex justify-between text-sm">
            <span>{name}</span>
            {status[key] === true ? <span className="text-[#00ff88]">✓ installed</span> : <span className="text-accent-danger">✗ missing</span>}
          </div>
        ))
      ) : (
        <p className="text-sm text-tertiary">Click to check model status...</p>
      )}
      <Button variant="secondary" size="sm" className="w-full" disabled={running} onClick={() => void redownload()}>
        {running ? "Re-downloading..." : "Re-download Voice Models"}
      </Button>
      {message && <p className={message.startsWith("Updated") ? "text-sm text-[#00ff88]" : "text-sm text-accent-danger"}>{message}</p>}
    </div>
  );
}

interface Props {
  toast: ShowToast;
  /** Counts the card's openings: each one checks the models again. */
  opened: number;
  pulls: ReturnType<typeof useModelPulls>;
}

export function LocalModelsCard({ opened, pulls }: Props) {
  const { models, serverUp, pulling, progress, check, pull, updateAll } = pulls;
  const [newModel, setNewModel] = useState("");
  useEffect(() => {
    if (opened > 0) void check();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened]);

  const download = () => {
    const name = newModel.trim();
    if (!name || pulling) return;
    setNewModel("");
    pull(name);
  };
  const total = progress?.total ?? 0;
  const completed = progress?.completed ?? 0;

  return (
    <>
      <p className="text-sm text-secondary">Update AI models (Ollama) and voice/embedding models (Kokoro TTS, Sentence Transformers).</p>
      <div className="flex flex-col gap-2">
        <h4 className="font-semibold">🤖 AI Models (Ollama)</h4>
        {serverUp === false && (
          <p role="note" className="text-sm text-accent-warning">
            {MODEL_SERVER_MISSING}
          </p>
        )}
        {models.length === 0 ? (
          <p className="text-sm text-tertiary">No Ollama models installed yet.</p>
        ) : (
          <>
            {models.map((name) => (
              <div key={name} className="flex items-center gap-2 text-sm" data-model={name}>
                <span className="font-mono">{name}</span>
                <span className="text-[#00ff88]">✓ installed</span>
                <Button variant="secondary" size="sm" className="ml-auto" disabled={pulling !== null} onClick={() => pull(name)}>
                  {pulling === name ? "Updating..." : "Update"}
                </Button>
              </div>
            ))}
            <Button size="sm" className="w-full" disabled={pulling !== null} onClick={() => void updateAll()}>
              {pulling ? `Updating ${pulling}...` : "Update All Ollama Models"}
            </Button>
          </>
        )}
        {progress && (
          <div className="rounded-lg border border-glass-border p-3 text-sm" data-pull-progress>
            <div>{progress.status}</div>
            {total > 0 && (
              <>
                <div className="text-xs text-tertiary">
                  {formatBytes(completed)} / {formatBytes(total)}
                </div>
                <div className="mt-1 h-2 overflow-hidden rounded bg-bg-tertiary">
                  <div className="h-full bg-accent-primary" style={{ width: `${Math.min(100, (completed / total) * 100)}%` }} />
                </div>
              </>
            )}
          </div>
        )}
        <p className="text-sm text-secondary">Download a new model (e.g. llama3.2:3b)</p>
        <div className="flex gap-2">
          <input
            aria-label="Model to download"
            className="glass-input flex-1 text-sm"
            placeholder="model:tag"
            value={newModel}
            disabled={pulling !== null}
            onChange={(e) => setNewModel(e.target.value)}
            onKeyDown={(e) => e.key === "Enter" && download()}
          />
          <Button size="sm" disabled={pulling !== null || !newModel.trim()} onClick={download}>
            Download
          </Button>
        </div>
      </div>
      <hr className="border-glass-border" />
      <VoiceModels opened={opened} />
    </>
  );
}
