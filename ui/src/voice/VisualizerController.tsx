// The main window's side of the visualizer: the settings of the wisp selected in Chat, the
// overlay over the main window (output 0) or the visualizer window on a display (output > 0),
// opened when speech starts and closed when it stops.
import { useCallback, useEffect, useRef, useState } from "react";
import type { VisualizerSettings } from "../shared/voiceRecords";
import { useChainStateAccess } from "../shell/frame/chainState";
import { emitTo, listen } from "../shell/native";
import { audio, loadedRoster, session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { VISUALIZER_DEFAULTS } from "./visualizer/defaults";
import { closeVisualizerWindow, openVisualizerWindow } from "./visualizer/windowQueue";
import { useVoiceApi } from "./api";
import { VisualizerOverlay } from "./VisualizerOverlay";

const OPEN_SETTLE_MS = 300;

export function VisualizerController() {
  const userId = session.use((s) => s.userId);
  const api = useVoiceApi();
  const chainState = useChainStateAccess();
  const selected = useTabStore((s) => s.selectionByTab.dashboard);
  const wispId = selected.length === 1 ? selected[0] : null;
  const wisp = loadedRoster.use((r) => r.roster.find((w) => w.wisp_id === wispId) ?? null);
  const isPlaying = audio.use((a) => a.isPlaying);
  const audioElement = audio.use((a) => a.audioElement);
  const [settings, setSettings] = useState<VisualizerSettings>(VISUALIZER_DEFAULTS);
  const opened = useRef(false);
  const favorite = wisp?.favorite_color || "#00ff88";

  const load = useCallback(async () => {
    if (!userId || !wispId) return setSettings(VISUALIZER_DEFAULTS);
    try {
      const answer = await api.visualizerSettings(wispId);
      setSettings({ ...VISUALIZER_DEFAULTS, ...answer });
    } catch (err) {
      console.error("Failed to load visualizer settings:", err);
    }
  }, [userId, wispId, api]);
  useEffect(() => void load(), [load]);

  const save = useCallback(
    (next: VisualizerSettings) => {
      setSettings(next);
      if (!userId || !wispId) return;
      api
        .saveVisualizerSettings(wispId, next)
        .then(() => {
          // The wisp's system state shows its visualizer settings.
          chainState.invalidateCache(wispId);
          return chainState.loadChainState(wispId, true);
        })
        .catch((err) => console.error("Failed to save visualizer settings:", err));
    },
    [userId, wispId, api, chainState],
  );
  const latest = useRef(settings);
  latest.current = settings;

  useEffect(() => {
    const subscriptions = [
      listen<{ wispId?: string }>("visualizer-settings-changed", (e) => {
        if (e.payload?.wispId === wispId) void load();
      }),
      listen("visualizer-toggle-request", () => save({ ...latest.current, enabled: !latest.current.enabled })),
    ];
    return () => subscriptions.forEach((s) => void s.then((unlisten) => unlisten()));
  }, [wispId, load, save]);

  const windowSettings = useCallback(() => ({ ...latest.current, wisp_favorite_color: favorite }), [favorite]);

  // The visualizer window lives while the selected wisp speaks with an output display chosen.
  useEffect(() => {
    const wanted = isPlaying && settings.enabled && settings.output_monitor > 0;
    let cancelled = false;
    if (wanted && !opened.current) {
      opened.current = true;
      openVisualizerWindow(settings.output_monitor)
        .then(() => new Promise((r) => setTimeout(r, OPEN_SETTLE_MS)))
        .then(() => {
          if (cancelled) return;
          void emitTo("visualizer", "visualizer-playback-update", { isPlaying: true }).catch(() => {});
          void emitTo("visualizer", "visualizer-settings-update", windowSettings()).catch(() => {});
        })
        .catch((err) => {
          opened.current = false;
          console.error("Failed to open the visualizer window:", err);
        });
    } else if (!wanted && opened.current) {
      opened.current = false;
      void emitTo("visualizer", "visualizer-playback-update", { isPlaying: false }).catch(() => {});
      closeVisualizerWindow().catch((err) => console.error("Failed to close visualizer window:", err));
    }
    return () => void (cancelled = true);
  }, [isPlaying, settings.enabled, settings.output_monitor, windowSettings]);

  // Visual changes reach an open window at once.
  useEffect(() => {
    if (opened.current && settings.output_monitor > 0) void emitTo("visualizer", "visualizer-settings-update", windowSettings()).catch(() => {});
  }, [settings, windowSettings]);

  return (
    <VisualizerOverlay
      audioElement={audioElement}
      isPlaying={isPlaying}
      wispFavoriteColor={favorite}
      avatarUrl={wisp?.avatar_url ?? undefined}
      waveformStyle={settings.waveform_style}
      colorTheme={settings.color_theme}
      gradientStyle={settings.gradient_style}
      sensitivity={settings.sensitivity}
      animationSmoothness={settings.animation_smoothness}
      audioOffsetMs={settings.audio_offset_ms}
      frequencyRange={settings.frequency_range}
      enabled={settings.enabled}
      outputMonitor={settings.output_monitor}
      onWaveformChange={(style) => save({ ...latest.current, waveform_style: style })}
      onToggle={(enabled) => save({ ...latest.current, enabled })}
    />
  );
}
