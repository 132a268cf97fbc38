// Custom voices: the user's library with a preview and a delete per voice, and the form that
// makes a new voice from a preset, a description or a recorded or uploaded sample; below them
// the local voice models, and on Windows the WSL2-hosted speech server.
import { useEffect, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { cx } from "../shared/cx";
import type { VoiceEntry } from "../shared/voiceRecords";
import { invoke } from "../shell/native";
import { session } from "../shell/ports";
import { Qwen3Section } from "./Qwen3Section";
import { recordSample, recordingError } from "./recordSample";
import { useVoiceLibrary } from "./VoiceLibraryContext";
import { MAX_SAMPLE_BYTES, PRESET_VOICES, VOICE_LANGUAGES, recognitionLocale } from "./voiceOptions";
import { Wsl2TtsPanel } from "./Wsl2TtsPanel";

type Kind = "preset" | "design" | "clone";
const RECORD_SECONDS = 10;
const FORM_PREVIEW_TEXT = "Hello! This is a preview of your selected voice.";
const ENTRY_PREVIEW_TEXT = "Hello! This is a preview of your custom voice.";

const message = (err: unknown, fallback: string) => (err instanceof Error ? err.message : fallback);
const outcome = (answer: { error?: unknown } | null | undefined, fallback: string) =>
  typeof answer?.error === "string" && answer.error ? answer.error : fallback;

async function playPreview(path: string) {
  await invoke("play_audio_native", { filePath: path });
}

export function VoiceSettingsPanel({ selectedWispId }: { selectedWispId?: string; selectedWispName?: string }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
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
    if (!userId || !selectedWispId || !password) return;
    invoke("get_voice_settings", { userId, wispId: selectedWispId, password })
      .then((answer) => {
        if (answer?.success !== true) setError(outcome(answer, "Failed to load voice settings"));
      })
      .catch((err) => setError(message(err, "Failed to load voice settings")));
  }, [userId, selectedWispId, password]);

  const previewForm = async () => {
    setPreviewing(true);
    try {
      const args = { userId: userId ?? "", text: FORM_PREVIEW_TEXT, voiceType: kind, language };
      const answer = await invoke(
        "preview_voice",
        kind === "preset"
          ? { ...args, presetVoice: preset }
          : kind === "design"
            ? { ...args, designPrompt: description }
            : { ...args, cloneAudioPath: samplePath, cloneAudioText: transcript },
      );
      if (answer?.success === true && typeof answer.audio_path === "string") await playPreview(answer.audio_path);
      else setError(outcome(answer, "Failed to generate preview"));
    } catch (err) {
      setError(message(err, "Failed to preview voice"));
    } finally {
      setPreviewing(false);
    }
  };

  const previewEntry = async (id: string, entry: VoiceEntry) => {
    setPreviewingEntry(id);
    try {
      const args: Parameters<typeof invoke<"preview_voice">>[1] = {
        userId: userId ?? "",
        text: ENTRY_PREVIEW_TEXT,
        voiceType: entry.voice_type === "cloned" ? "clone" : entry.preset_voice ? "preset" : "design",
      };
      if (entry.language) args.language = entry.language;
      if (entry.design_prompt) args.designPrompt = entry.design_prompt;
      if (entry.clone_audio_path) args.cloneAudioPath = entry.clone_audio_path;
      if (entry.clone_audio_text) args.cloneAudioText = entry.clone_audio_text;
      if (entry.preset_voice) args.presetVoice = entry.preset_voice;
      const answer = await invoke("preview_voice", args);
      if (answer?.success === true && typeof answer.audio_path === "string") await playPreview(answer.audio_path);
      else setError(outcome(answer, "Failed to generate preview"));
    } catch (err) {
      setError(message(err, "Failed to preview voice"));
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
      const args = { userId: userId ?? "", name, voiceType: kind === "clone" ? "cloned" : "designed", language };
      const answer = await invoke(
        "add_voice_to_library",
        kind === "clone"
          ? { ...args, cloneAudioPath: samplePath, cloneAudioText: transcript }
          : kind === "design"
            ? { ...args, designPrompt: description }
            : { ...args, presetVoice: preset },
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
      setError(message(err, "Failed to save voice"));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (id: string) => {
    try {
      const answer = await invoke("delete_voice_from_library", { userId: userId ?? "", voiceId: id });
      if (answer?.success === true) await refreshVoiceLibrary();
      else setError(outcome(answer, "Failed to delete voice"));
    } catch (err) {
      setError(message(err, "Failed to delete voice"));
    }
  };

  const transcribe = async (path: string) => {
    setTranscribing(true);
    setWarning(null);
    try {
      const answer = await invoke("transcribe_audio", { userId: userId ?? "", audioPath: path });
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
      const answer = await invoke("save_recorded_audio", { userId: userId ?? "", audioData: Array.from(taken.bytes) });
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
    setCaptured(false);
    setError(null);
    try {
      if (file.size > MAX_SAMPLE_BYTES) throw new Error(`The file is too large (at most ${MAX_SAMPLE_BYTES / 1024 / 1024} MB)`);
      const bytes = new Uint8Array(await file.arrayBuffer());
      const answer = await invoke("save_recorded_audio", { userId: userId ?? "", audioData: Array.from(bytes) });
      if (answer?.success === true && typeof answer.audio_path === "string") {
        setSamplePath(answer.audio_path);
        setCaptured(true);
        await transcribe(answer.audio_path);
      } else {
        setError(outcome(answer, "Failed to upload audio"));
      }
    } catch (err) {
      setError(message(err, "Failed to upload audio"));
    } finally {
      setRecording(false);
    }
  };

  const entries = Object.entries(voiceLibrary);
  const needsTranscript = captured && !transcript.trim();

  return (
    <div className="flex flex-col gap-4" data-testid="voice-settings-panel">
      <h4 className="font-semibold">Custom Voices</h4>
      {error && (
        <div role="alert" className="flex items-start justify-between gap-3 rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-sm text-red-300">
          <span>{error}</span>
          <button type="button" className="underline" onClick={() => setError(null)}>
            Dismiss
          </button>
        </div>
      )}

      {entries.length === 0 ? (
        <p className="text-sm text-tertiary">No custom voices yet. Create one below!</p>
      ) : (
        <div className="grid grid-cols-1 gap-2" aria-label="Voice library">
          {entries.map(([id, entry]) => (
            <div key={id} data-voice-id={id} className="flex items-center justify-between gap-2 rounded-lg border border-glass-border bg-white/5 p-3">
              <div className="min-w-0">
                <div className="truncate font-medium">{entry.name}</div>
                <div className="text-xs text-tertiary">
                  {entry.voice_type} • {entry.language}
                </div>
              </div>
              <div className="flex shrink-0 gap-1">
                <Button size="sm" variant="secondary" disabled={previewingEntry === id} onClick={() => void previewEntry(id, entry)}>
                  {previewingEntry === id ? "🔊 Playing..." : "▶ Preview"}
                </Button>
                <button type="button" title={`Delete ${entry.name}`} className="px-2 text-red-300" onClick={() => void remove(id)}>
                  ✕
                </button>
              </div>
            </div>
          ))}
        </div>
      )}

      {!formOpen ? (
        <Button size="sm" onClick={() => setFormOpen(true)}>
          ➕ Create New Voice
        </Button>
      ) : (
        <div className="flex flex-col gap-3 rounded-lg border border-glass-border p-4" aria-label="New voice">
          <div className="flex gap-2" role="tablist">
            {(
              [
                ["preset", "🎭 Preset"],
                ["design", "✨ Design"],
                ["clone", "🎙️ Clone"],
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
            <input className="glass-input" value={name} onChange={(e) => setName(e.target.value)} placeholder="My voice" />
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
            <div className="grid grid-cols-3 gap-2">
              {PRESET_VOICES.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  title={p.description}
                  aria-pressed={preset === p.id}
                  className={cx("rounded-md border px-2 py-1 text-sm", preset === p.id ? "border-accent-primary text-primary" : "border-glass-border text-secondary")}
                  onClick={() => setPreset(p.id)}
                >
                  {p.label}
                </button>
              ))}
            </div>
          )}
          {kind === "design" && (
            <label className="flex flex-col gap-1 text-sm">
              Voice Description
              <textarea className="glass-input" rows={3} value={description} onChange={(e) => setDescription(e.target.value)} placeholder="A warm, calm female voice with a slight British accent" />
            </label>
          )}
          {kind === "clone" && (
            <div className="flex flex-col gap-2">
              <div className="flex gap-2">
                <Button size="sm" variant="secondary" disabled={recording} onClick={() => void record()}>
                  {recording ? (countdown !== null ? `🔴 Recording... ${countdown}s` : "🔴 Recording...") : `🎙️ Record (${RECORD_SECONDS}s)`}
                </Button>
                <Button size="sm" variant="secondary" disabled={recording} onClick={() => fileInput.current?.click()}>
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
              {captured && (
                <div className="rounded-md border border-green-500/40 bg-green-500/10 p-2 text-sm text-green-300" data-testid="sample-captured">
                  ✓ Voice sample captured
                </div>
              )}
              <label className="flex flex-col gap-1 text-sm">
                Transcript {transcribing && <span className="text-tertiary">(transcribing...)</span>}
                <textarea
                  className={cx("glass-input", needsTranscript && "border-yellow-400")}
                  rows={2}
                  value={transcript}
                  onChange={(e) => setTranscript(e.target.value)}
                  placeholder="The words spoken in the sample"
                  aria-label="Transcript"
                />
              </label>
              {warning && <p className="text-sm text-yellow-300">{warning}</p>}
              {needsTranscript && <p className="text-xs text-yellow-300">↑ Type the words spoken in the recording to enable voice cloning</p>}
            </div>
          )}

          <div className="flex gap-2">
            <Button size="sm" variant="secondary" disabled={previewing} onClick={() => void previewForm()}>
              {previewing ? "🔊 Generating..." : "🔊 Preview"}
            </Button>
            <Button size="sm" disabled={saving || !name.trim()} onClick={() => void save()}>
              {saving ? "Saving..." : "💾 Save to Library"}
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setFormOpen(false)}>
              Cancel
            </Button>
          </div>
        </div>
      )}

      <Qwen3Section userId={userId} onError={setError} />
      {isWindows && <Wsl2TtsPanel />}
    </div>
  );
}
