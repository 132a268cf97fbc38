// Custom voices: the user's library with a preview and a delete per voice, and the form that
// makes a new voice from a preset, a description or a recorded or uploaded sample; below them
// the local voice models, and on Windows the WSL2-hosted speech server.
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Button } from "../shared/Button";
import { cx } from "../shared/cx";
import type { VoiceEntry } from "../shared/voiceRecords";
import { convertFileSrc } from "../shell/os/fs";
import { Qwen3Section } from "./Qwen3Section";
import { recordSample, recordingError } from "./recordSample";
import { useVoiceLibrary } from "./VoiceLibraryContext";
import { MAX_SAMPLE_BYTES, PRESET_VOICES, VOICE_LANGUAGES, recognitionLocale } from "./voiceOptions";
import { Wsl2TtsPanel } from "./Wsl2TtsPanel";
import { useHasCredentials } from "../shell/api";
import { useVoiceApi, type VoicePreview } from "./api";
import { thrownMessage } from "../shared/errorText";

type Kind = "preset" | "design" | "clone";
const RECORD_SECONDS = 10;
const FORM_PREVIEW_TEXT = "Hello! This is a preview of your selected voice.";
const ENTRY_PREVIEW_TEXT = "Hello! This is a preview of your custom voice.";

const outcome = (answer: { error?: unknown } | null | undefined, fallback: string) =>
  typeof answer?.error === "string" && answer.error ? answer.error : fallback;

// Previews play in the page (the file through the local-file protocol), not through the native
// player that speaks the wisps' replies; done once the sound has started.
// Held until it ends: an element nothing references may be collected while it is still loading,
// and its play() then never settles.
let previewAudio: HTMLAudioElement | null = null;

async function playPreview(path: string) {
  const audio = new Audio(convertFileSrc(path));
  previewAudio = audio;
  const release = () => {
    if (previewAudio === audio) previewAudio = null;
  };
  audio.onended = release;
  audio.onerror = release;
  try {
    await audio.play();
  } catch (err) {
    release();
    throw new Error(previewPlaybackError(err));
  }
}

/** Why a preview that was made did not sound, in words a user can act on; the engine's own words follow. */
export function previewPlaybackError(err: unknown): string {
  const name = (err as { name?: unknown } | null)?.name;
  const said = err instanceof Error ? err.message : String(err);
  if (name === "NotSupportedError")
    return `The preview was made but cannot be played in this window: it has no working sound output or could not read the file (is a sound server such as PipeWire or PulseAudio running?). (${said})`;
  if (name === "NotAllowedError") return `The preview was made but this window was not allowed to start sound. (${said})`;
  return `The preview was made but could not be played: ${said}`;
}

const capitalised = (text: string) => text.replace(/\b\w/g, (c) => c.toUpperCase());
const fileName = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

export function VoiceSettingsPanel({ selectedWispId }: { selectedWispId?: string; selectedWispName?: string }) {
  const api = useVoiceApi();
  const ready = useHasCredentials();
  const { voiceLibrary, refreshVoiceLibrary } = useVoiceLibrary();
  const [error, setError] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [kind, setKind] = useState<Kind>("preset");
  const [name, setName] = useState("");
  const [language, setLanguage] = useState("en");
  const [description, setDescription] = useState("");
  const [preset, setPreset] = useState("Vivian");
  const [samplePath, setSamplePath] = useState("");
  const [transcript, setTranscript] = useState("");
  const [recording, setRecording] = useState(false);
  // The file the user picked, while it is being saved as the sample.
  const [savingFile, setSavingFile] = useState<string | null>(null);
  const [countdown, setCountdown] = useState<number | null>(null);
  const [captured, setCaptured] = useState(false);
  const [transcribing, setTranscribing] = useState(false);
  const [warning, setWarning] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState(false);
  const [previewingEntry, setPreviewingEntry] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const transcriptNow = useRef(transcript);
  transcriptNow.current = transcript;
  const isWindows = typeof navigator !== "undefined" && navigator.platform === "Win32";

  useEffect(() => {
    if (!ready || !selectedWispId) return;
    api
      .voiceSettings(selectedWispId)
      .then((answer) => {
        if (answer?.success !== true) setError(outcome(answer, "Failed to load voice settings"));
      })
      .catch((err) => setError(thrownMessage(err, "Failed to load voice settings")));
  }, [ready, selectedWispId, api]);

  const previewForm = async () => {
    if (kind === "clone" && recording) {
      setError("The voice sample is not ready yet: preview it once it shows as captured.");
      return;
    }
    setPreviewing(true);
    try {
      const args = { text: FORM_PREVIEW_TEXT, voiceType: kind, language };
      const answer = await api.previewVoice(
        kind === "preset"
          ? { ...args, presetVoice: preset }
          : kind === "design"
            ? { ...args, designPrompt: description }
            : { ...args, cloneAudioPath: samplePath, cloneAudioText: transcript },
      );
      if (answer?.success === true && typeof answer.audio_path === "string") await playPreview(answer.audio_path);
      else setError(outcome(answer, "Failed to generate preview"));
    } catch (err) {
      setError(thrownMessage(err, "Failed to preview voice"));
    } finally {
      setPreviewing(false);
    }
  };

  const previewEntry = async (id: string, entry: VoiceEntry) => {
    setPreviewingEntry(id);
    try {
      const args: VoicePreview = {
        text: ENTRY_PREVIEW_TEXT,
        voiceType: entry.voice_type === "cloned" ? "clone" : "design",
      };
      if (entry.language) args.language = entry.language;
      if (entry.design_prompt) args.designPrompt = entry.design_prompt;
      if (entry.clone_audio_path) args.cloneAudioPath = entry.clone_audio_path;
      if (entry.clone_audio_text) args.cloneAudioText = entry.clone_audio_text;
      const answer = await api.previewVoice(args);
      if (answer?.success === true && typeof answer.audio_path === "string") await playPreview(answer.audio_path);
      else setError(outcome(answer, "Failed to generate preview"));
    } catch (err) {
      setError(thrownMessage(err, "Failed to preview voice"));
    } finally {
      setPreviewingEntry(null);
    }
  };

  const save = async () => {
    if (!name.trim()) {
      setError("Please enter a name for your voice");
      return;
    }
    setSaving(true);
    try {
      // A library voice is designed or cloned: one saved from a preset is a designed voice
      // without a description.
      const args = { name, voiceType: kind === "clone" ? "cloned" : "designed", language };
      const answer = await api.addVoice(
        kind === "clone" ? { ...args, cloneAudioPath: samplePath, cloneAudioText: transcript } : kind === "design" ? { ...args, designPrompt: description } : args,
      );
      if (answer?.success === true) {
        console.log("[VoiceSettingsPanel] Refreshing voice library via context");
        await refreshVoiceLibrary();
        setFormOpen(false);
        setName("");
        setDescription("");
        setSamplePath("");
        setTranscript("");
        setCaptured(false);
      } else {
        setError(outcome(answer, "Failed to save voice"));
      }
    } catch (err) {
      setError(thrownMessage(err, "Failed to save voice"));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (id: string) => {
    try {
      const answer = await api.deleteVoice(id);
      if (answer?.success === true) await refreshVoiceLibrary();
      else setError(outcome(answer, "Failed to delete voice"));
    } catch (err) {
      setError(thrownMessage(err, "Failed to delete voice"));
    }
  };

  const transcribe = async (path: string) => {
    setTranscribing(true);
    setWarning(null);
    try {
      const answer = await api.transcribe(path);
      console.log("[Transcribe]", answer, answer?.debug ?? "");
      if (answer?.success === true && typeof answer.text === "string") {
        setTranscript(answer.text);
      } else if (typeof answer?.error === "string") {
        setWarning(
          answer.error.includes("OPENAI_API_KEY")
            ? "Auto-transcription requires OpenAI API key. Please type the transcript manually."
            : answer.error.includes("All STT providers failed")
              ? "Transcription service error. Please type the transcript manually."
              : "Auto-transcription unavailable. Please type the transcript manually.",
        );
      }
    } catch {
      setWarning("Transcription failed. Please type the transcript manually.");
    } finally {
      setTranscribing(false);
    }
  };

  const record = async () => {
    setRecording(true);
    setCaptured(false);
    setError(null);
    setWarning(null);
    try {
      const taken = await recordSample(RECORD_SECONDS, recognitionLocale(language), {
        onCountdown: setCountdown,
        onTranscript: setTranscript,
      });
      const answer = await api.saveRecording(Array.from(taken.bytes));
      if (answer?.success === true && typeof answer.audio_path === "string") {
        setSamplePath(answer.audio_path);
        setCaptured(true);
        if (taken.transcript) setTranscript(taken.transcript);
        else if (!transcriptNow.current) setWarning("Speech recognition did not capture text. Please type the transcript manually.");
      } else {
        setError(outcome(answer, "Failed to save recorded audio"));
      }
    } catch (err) {
      setError(recordingError(err));
    } finally {
      setRecording(false);
      setCountdown(null);
    }
  };

  const upload = async (file: File) => {
    setRecording(true);
    setSavingFile(file.name);
    setCaptured(false);
    setError(null);
    try {
      if (file.size > MAX_SAMPLE_BYTES) throw new Error(`The file is too large (at most ${MAX_SAMPLE_BYTES / 1024 / 1024} MB)`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const answer = await api.saveRecording(Array.from(bytes));
      if (answer?.success === true && typeof answer.audio_path === "string") {
        setSamplePath(answer.audio_path);
        setCaptured(true);
        setSavingFile(null);
        await transcribe(answer.audio_path);
      } else {
        setError(outcome(answer, "Failed to upload audio"));
      }
    } catch (err) {
      setError(thrownMessage(err, "Failed to upload audio"));
    } finally {
      setRecording(false);
      setSavingFile(null);
    }
  };

  const entries = Object.entries(voiceLibrary);
  const needsTranscript = captured && !transcript && !transcribing;

  return (
    <div className="flex flex-col gap-4" data-testid="voice-settings-panel">
      {/* Over the screen, not in the panel's flow (and not inside its blurred card, which would
          hold a fixed box): it shows wherever the panel is scrolled, and no control moves from
          under the pointer when it comes or goes. */}
      {error &&
        createPortal(
          <div
            role="alert"
            data-testid="voice-panel-message"
            className="fixed bottom-6 left-1/2 z-[70] flex w-[min(36rem,calc(100vw-2rem))] -translate-x-1/2 items-start justify-between gap-3 rounded-lg border border-red-500/40 bg-[#2a0f14] p-3 text-sm text-red-300 shadow-lg"
          >
            <span className="min-w-0 break-words">{error}</span>
            <button type="button" className="underline" onClick={() => setError(null)}>
              Dismiss
            </button>
          </div>,
          document.body,
        )}

      <h5 className="text-sm font-semibold">Your Voice Library</h5>
      {entries.length === 0 ? (
        <p className="text-sm text-tertiary">No custom voices yet. Create one below!</p>
      ) : (
        <div className="grid max-h-64 grid-cols-2 gap-2 overflow-y-auto" aria-label="Voice library">
          {entries.map(([id, entry]) => (
            <div key={id} data-voice-id={id} className="flex min-w-0 flex-col gap-1 rounded-lg border border-glass-border bg-white/5 p-2">
              <div className="flex items-start justify-between gap-1">
                <span className="min-w-0 truncate font-medium" title={entry.name}>
                  {entry.name}
                </span>
                <button type="button" title="Delete voice" aria-label={`Delete ${entry.name}`} className="shrink-0 px-1 text-red-300" onClick={() => void remove(id)}>
                  ✕
                </button>
              </div>
              <div className="truncate text-xs text-tertiary">
                {capitalised(String(entry.voice_type ?? ""))} • {capitalised(String(entry.language ?? ""))}
              </div>
              <Button size="sm" variant="secondary" title="Preview voice" disabled={previewingEntry === id} onClick={() => void previewEntry(id, entry)}>
                {previewingEntry === id ? "🔊 Playing..." : "▶ Preview"}
              </Button>
            </div>
          ))}
        </div>
      )}
      <Button size="sm" variant={formOpen ? "secondary" : "primary"} onClick={() => setFormOpen((open) => !open)}>
        {formOpen ? "Cancel" : "+ Create New Voice"}
      </Button>

      {formOpen && (
        <div className="flex flex-col gap-3 rounded-lg border border-glass-border p-4" aria-label="New voice">
          <div className="flex gap-2" role="tablist">
            {(
              [
                ["preset", "🎤 Preset"],
                ["design", "✨ Design"],
                ["clone", "🧬 Clone"],
              ] as const
            ).map(([k, label]) => (
              <button
                key={k}
                type="button"
                role="tab"
                aria-selected={kind === k}
                className={cx("rounded-md px-3 py-1 text-sm", kind === k ? "bg-accent-primary/30 text-primary" : "text-secondary")}
                onClick={() => setKind(k)}
              >
                {label}
              </button>
            ))}
          </div>
          <label className="flex flex-col gap-1 text-sm">
            Voice Name
            <input className="glass-input" value={name} onChange={(e) => setName(e.target.value)} placeholder="My Custom Voice" />
          </label>
          <label className="flex flex-col gap-1 text-sm">
            Language
            <select className="glass-input" value={language} onChange={(e) => setLanguage(e.target.value)}>
              {VOICE_LANGUAGES.map((l) => (
                <option key={l.code} value={l.code}>
                  {l.label}
                </option>
              ))}
            </select>
          </label>

          {kind === "preset" && (
            <div className="flex flex-col gap-1 text-sm">
              Select Preset Voice
              <div className="grid grid-cols-3 gap-2">
                {PRESET_VOICES.map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    title={p.description}
                    aria-pressed={preset === p.id}
                    className={cx("rounded-md border px-2 py-1 text-sm", preset === p.id ? "border-accent-primary bg-accent-primary/20 text-primary" : "border-glass-border text-secondary")}
                    onClick={() => setPreset(p.id)}
                  >
                    {p.label}
                  </button>
                ))}
              </div>
            </div>
          )}
          {kind === "design" && (
            <label className="flex flex-col gap-1 text-sm">
              Describe the Voice
              <textarea
                className="glass-input"
                rows={3}
                value={description}
                onChange={(e) => setDescription(e.target.value)}
                placeholder="A warm, friendly female voice with a slight British accent..."
              />
            </label>
          )}
          {kind === "clone" && (
            <div className="flex flex-col gap-2 text-sm">
              <span>Voice Sample (10 seconds of clear speech for best results)</span>
              <div className="flex flex-wrap gap-2">
                <Button size="sm" variant="secondary" disabled={recording} onClick={() => void record()}>
                  {recording ? `🔴 Recording... ${countdown !== null ? `${countdown}s` : ""}` : `🎙️ Record (${RECORD_SECONDS}s)`}
                </Button>
                <Button size="sm" variant="secondary" onClick={() => fileInput.current?.click()}>
                  📁 Upload File
                </Button>
                <input
                  ref={fileInput}
                  type="file"
                  accept="audio/*"
                  hidden
                  aria-label="Voice sample file"
                  onChange={(e) => {
                    const file = e.target.files?.[0];
                    e.target.value = "";
                    if (file) void upload(file);
                  }}
                />
              </div>
              {savingFile !== null && (
                <div className="flex items-center gap-2 rounded-md border border-blue-500/40 bg-blue-500/10 p-2 text-blue-300" data-testid="sample-saving">
                  <span className="animate-spin">⟳</span>
                  <span className="min-w-0 truncate">Saving {savingFile}...</span>
                </div>
              )}
              {captured && (
                <div className="flex items-center gap-2 rounded-md border border-green-500/40 bg-green-500/10 p-2 text-green-300" data-testid="sample-captured">
                  <span>✓</span>
                  <span>Audio captured successfully!</span>
                  <span className="min-w-0 truncate text-xs text-tertiary" title={samplePath}>
                    {fileName(samplePath)}
                  </span>
                </div>
              )}
              {transcribing && (
                <div className="flex items-center gap-2 rounded-md border border-blue-500/40 bg-blue-500/10 p-2 text-blue-300">
                  <span className="animate-spin">⟳</span>
                  <span>Transcribing audio...</span>
                </div>
              )}
              {warning && !transcribing && (
                <div className="flex items-start gap-2 rounded-md border border-yellow-500/40 bg-yellow-500/10 p-2 text-yellow-300" data-testid="transcript-warning">
                  <span>⚠</span>
                  <span>{warning}</span>
                </div>
              )}
              <label className="flex flex-col gap-1">
                <span>
                  Transcript {transcript && <span className="text-[#00ff88]">(ready)</span>}
                </span>
                <textarea
                  className={cx("glass-input", needsTranscript && "border-yellow-400 ring-1 ring-yellow-400")}
                  rows={2}
                  value={transcript}
                  disabled={transcribing}
                  onChange={(e) => setTranscript(e.target.value)}
                  placeholder={transcribing ? "Transcribing..." : "Type exactly what was said in the recording..."}
                  aria-label="Transcript"
                />
              </label>
              <p className={cx("text-xs", needsTranscript ? "text-yellow-300" : "text-tertiary")}>
                {needsTranscript ? "↑ Type the words spoken in the recording to enable voice cloning" : "Accurate transcript improves voice cloning quality"}
              </p>
            </div>
          )}

          <div className="flex flex-wrap gap-2">
            <Button size="sm" variant="secondary" disabled={previewing} onClick={() => void previewForm()}>
              {previewing ? "🔊 Playing..." : "🔊 Preview"}
            </Button>
            <Button size="sm" disabled={saving || !name.trim()} onClick={() => void save()}>
              {saving ? "Saving..." : "💾 Save to Library"}
            </Button>
          </div>
        </div>
      )}

      <Qwen3Section onError={setError} />
      {isWindows && <Wsl2TtsPanel />}
    </div>
  );
}
