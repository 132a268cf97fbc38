// The wisp card's visualizer face: the wisp's visualizer settings as a working copy, saved by the
// switch, the output display and "Save Settings".
import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { errorText } from "../shared/errorText";
import { inTurn } from "../shared/inTurn";
import type { MonitorInfo, VisualizerSettings } from "../shared/voiceRecords";
import { useChainStateAccess } from "../shell/frame/chainState";
import { emit } from "../shell/native";
import { session } from "../shell/ports";
import type { VisualizerFaceProps } from "../shell/wispServices";
import { VISUALIZER_DEFAULTS } from "./visualizer/defaults";
import { STYLE_NAMES } from "./visualizer/StyleRenderer";
import { closeVisualizerWindow } from "./visualizer/windowQueue";
import { useVoiceApi } from "./api";

const THEMES: [string, string][] = [
  ["wisp-color", "Wisp Color"],
  ["rainbow", "Rainbow"],
  ["neon-cyan", "Neon Cyan"],
  ["electric-purple", "Electric Purple"],
  ["matrix-green", "Matrix Green"],
  ["fire", "Fire"],
  ["ice", "Ice"],
];
const GRADIENTS: [string, string][] = [
  ["solid", "Solid Color"],
  ["gradient-dark", "Gradient to Dark"],
  ["gradient-complementary", "Gradient to Complementary"],
  ["gradient-analogous", "Gradient to Similar Colors"],
];
const SMOOTHNESS: [string, string][] = [
  ["low", "Low (30fps - Better performance)"],
  ["medium", "Medium (45fps - Balanced)"],
  ["high", "High (60fps - Smooth)"],
  ["ultra", "Ultra (60fps+ - Maximum quality)"],
];
// Offered when the display list cannot be read; a missing one fails later with its index error.
const FALLBACK_MONITORS: MonitorInfo[] = [1, 2, 3].map((id) => ({ id, name: `External Monitor ${id}`, width: 0, height: 0, x: 0, y: 0, is_primary: false }));
/** How long the notice stays, then how long it takes to fade. */
export const NOTICE_MS = 1800;
export const NOTICE_FADE_MS = 200;

interface Notice {
  ok: boolean;
  text: string;
}

export function VisualizerSettingsFace({ wisp, onFlip }: VisualizerFaceProps) {
  const userId = session.use((s) => s.userId);
  const api = useVoiceApi();
  const chainState = useChainStateAccess();
  const [settings, setSettings] = useState<VisualizerSettings>(VISUALIZER_DEFAULTS);
  // Loading from the first paint, so the defaults never flash before the saved settings.
  const [loading, setLoading] = useState(() => userId !== null);
  const [saving, setSaving] = useState(false);
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [fading, setFading] = useState(false);
  const accent = wisp.favorite_color || "#00ff88";
  const latest = useRef(settings);
  latest.current = settings;

  useEffect(() => {
    if (!userId) return;
    let current = true;
    setLoading(true);
    api
      .visualizerSettings(wisp.wisp_id)
      .then((answer) => {
        if (current) setSettings((s) => ({ ...s, ...answer, output_monitor: answer?.output_monitor ?? 0 }));
      })
      .catch((err) => console.error("Failed to load visualizer settings:", err))
      .finally(() => current && setLoading(false));
    return () => void (current = false);
  }, [userId, api, wisp.wisp_id]);

  // The display list is read again whenever the output changes; an open window on the display
  // chosen before is closed once the choice moves on or the face goes away.
  useEffect(() => {
    api
      .monitors()
      .then((answer) => setMonitors(answer.monitors))
      .catch((err) => {
        console.error("Failed to load monitors:", err);
        setMonitors(FALLBACK_MONITORS);
      });
    const was = settings.output_monitor;
    return () => {
      if (was > 0) closeVisualizerWindow().catch(() => {});
    };
  }, [settings.output_monitor]);

  useEffect(() => {
    if (!notice) return;
    setFading(false);
    const fade = setTimeout(() => setFading(true), NOTICE_MS);
    const gone = setTimeout(() => setNotice(null), NOTICE_MS + NOTICE_FADE_MS);
    return () => {
      clearTimeout(fade);
      clearTimeout(gone);
    };
  }, [notice]);

  // A toggle and a display chosen right after it are two saves: they land in the order made.
  const [saves] = useState(inTurn);
  const persist = (next: VisualizerSettings) => saves(() => persistNow(next));
  const persistNow = async (next: VisualizerSettings) => {
    if (!userId) throw new Error("Not signed in");
    const answer = await api.saveVisualizerSettings(wisp.wisp_id, next);
    if (answer && answer.success === false) throw answer.error ?? "The settings were not saved";
    chainState.invalidateCache(wisp.wisp_id);
    await chainState.loadChainState(wisp.wisp_id, true);
  };

  const toggle = () => {
    const next = { ...latest.current, enabled: !latest.current.enabled };
    setSettings(next);
    persist(next).catch((err) => console.error("Failed to save visualizer toggle:", err));
  };

  const chooseMonitor = async (monitor: number) => {
    const previous = latest.current.output_monitor;
    const next = { ...latest.current, output_monitor: monitor };
    setSettings(next);
    try {
      await persist(next);
      await emit("visualizer-settings-changed", { wispId: wisp.wisp_id });
    } catch (err) {
      console.error("Failed to save visualizer settings:", err);
    }
    if (previous > 0) closeVisualizerWindow().catch((err) => console.error("Failed to close visualizer window:", err));
  };

  const save = async () => {
    setSaving(true);
    try {
      await persist(latest.current);
      setNotice({ ok: true, text: "Settings Saved" });
    } catch (err) {
      console.error("Failed to save visualizer settings:", err);
      setNotice({ ok: false, text: `Error: ${errorText(err)}` });
    } finally {
      setSaving(false);
    }
  };

  const set = <K extends keyof VisualizerSettings>(key: K, value: VisualizerSettings[K]) => setSettings((s) => ({ ...s, [key]: value }));
  const busy = loading || saving;

  return (
    <div data-testid="visualizer-face" className="flex h-full flex-col gap-2 overflow-y-auto p-4">
      <div className="flex items-start justify-between gap-2">
        <button type="button" title="Flip to front" aria-label="Flip to front" onClick={onFlip} className="cursor-pointer px-1">
          🔄
        </button>
        <div className="min-w-0 flex-1 text-center">
          <h3 className="truncate font-display text-lg font-bold text-primary">{wisp.name}</h3>
          <p className="text-xs text-tertiary">Audio Visualizer Settings</p>
        </div>
        <button
          type="button"
          aria-pressed={settings.enabled}
          title={settings.enabled ? "Visualizer Enabled (V to toggle, 1-9/0/- to switch styles)" : "Visualizer Disabled (V to toggle)"}
          aria-label={settings.enabled ? "Visualizer Enabled" : "Visualizer Disabled"}
          onClick={toggle}
          className="cursor-pointer px-1 text-lg"
        >
          {settings.enabled ? "🎵" : "🚫"}
        </button>
      </div>
      {loading ? (
        <p className="py-6 text-center text-sm text-tertiary">Loading settings...</p>
      ) : (
        <div className="flex flex-col gap-2">
          <Field label="🎨 Waveform Style (F1-F11)">
            <Select label="Waveform Style" value={String(settings.waveform_style)} onChange={(v) => set("waveform_style", Number(v))}
              options={STYLE_NAMES.map((name, i) => [String(i + 1), `${i + 1}. ${name}`])} />
          </Field>
          <Field label="🌈 Color Theme">
            <Select label="Color Theme" value={settings.color_theme} onChange={(v) => set("color_theme", v)} options={THEMES} />
          </Field>
          {settings.color_theme === "wisp-color" && (
            <Field label="🎭 Gradient Style">
              <Select label="Gradient Style" value={settings.gradient_style} onChange={(v) => set("gradient_style", v)} options={GRADIENTS} />
            </Field>
          )}
          <Field label={`🎚️ Sensitivity: ${settings.sensitivity}%`}>
            <Slider label="Sensitivity" min={0} max={100} value={settings.sensitivity} accent={accent} onChange={(v) => set("sensitivity", v)} />
          </Field>
          <Field label="⚡ Animation Smoothness">
            <Select label="Animation Smoothness" value={settings.animation_smoothness} onChange={(v) => set("animation_smoothness", v)} options={SMOOTHNESS} />
          </Field>
          <Field label={`⏱️ Audio Offset (Bluetooth sync): ${settings.audio_offset_ms > 0 ? "+" : ""}${settings.audio_offset_ms}ms`}>
            <Slider label="Audio Offset" min={-500} max={500} step={10} value={settings.audio_offset_ms} accent={accent} onChange={(v) => set("audio_offset_ms", v)} />
          </Field>
          <Field label={`📊 Frequency Range: ${settings.frequency_range}%`}
            note="Controls how much of the frequency spectrum to visualize (lower = bass/vocals, higher = full range)">
            <Slider label="Frequency Range" min={1} max={100} value={settings.frequency_range} accent={accent} onChange={(v) => set("frequency_range", v)} />
          </Field>
          <Field label="🖥️ Output Monitor" note="Choose where to display the visualizer (external monitor opens a dedicated fullscreen window)">
            <Select label="Output Monitor" value={String(settings.output_monitor)} onChange={(v) => void chooseMonitor(Number(v))}
              options={[["0", "Main Window (Overlay)"], ...monitors.map((m): [string, string] => [String(m.id), m.name])]} />
          </Field>
        </div>
      )}
      <div className="mt-auto flex gap-2 pt-1">
        <button type="button" disabled={busy} onClick={() => void save()}
          className="glass-button flex-1 cursor-pointer rounded-lg px-3 py-1.5 text-sm disabled:cursor-not-allowed disabled:opacity-50">
          {saving ? "Saving..." : "💾 Save Settings"}
        </button>
        <button type="button" disabled={busy} title="Reset to defaults" onClick={() => setSettings(VISUALIZER_DEFAULTS)}
          className="glass-button cursor-pointer rounded-lg px-3 py-1.5 text-sm disabled:cursor-not-allowed disabled:opacity-50">
          🔄 Reset
        </button>
      </div>
      {notice &&
        createPortal(
          <div
            role={notice.ok ? "status" : "alert"}
            className="pointer-events-none fixed left-1/2 top-1/2 z-[10000] flex items-center gap-2 rounded-lg border px-4 py-2 text-sm font-semibold"
            style={{
              color: notice.ok ? "#00ff88" : "#ff3366",
              borderColor: notice.ok ? "#00ff88" : "#ff3366",
              background: notice.ok ? "rgba(0, 255, 136, 0.1)" : "rgba(255, 51, 102, 0.1)",
              transform: `translate(-50%, -50%) scale(${fading ? 0.95 : 1})`,
              opacity: fading ? 0 : 1,
              transition: `opacity ${NOTICE_FADE_MS}ms, transform ${NOTICE_FADE_MS}ms`,
            }}
          >
            <span>{notice.ok ? "✓" : "✕"}</span>
            <span>{notice.text}</span>
          </div>,
          document.body,
        )}
    </div>
  );
}

function Field({ label, note, children }: { label: string; note?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <span className="text-xs font-semibold text-secondary">{label}</span>
      {children}
      {note && <span className="text-[10px] leading-tight text-tertiary">{note}</span>}
    </div>
  );
}

function Select({ label, value, options, onChange }: { label: string; value: string; options: [string, string][]; onChange: (v: string) => void }) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)} className="glass-input w-full px-2 py-1 text-xs">
      {options.map(([v, text]) => (
        <option key={v} value={v}>
          {text}
        </option>
      ))}
    </select>
  );
}

function Slider(props: { label: string; min: number; max: number; step?: number; value: number; accent: string; onChange: (v: number) => void }) {
  return (
    <input
      type="range"
      aria-label={props.label}
      min={props.min}
      max={props.max}
      step={props.step ?? 1}
      value={props.value}
      onChange={(e) => props.onChange(Number(e.target.value))}
      style={{ accentColor: props.accent }}
      className="w-full"
    />
  );
}
