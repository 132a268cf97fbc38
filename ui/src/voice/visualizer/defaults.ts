import type { VisualizerSettings } from "../../shared/voiceRecords";

/** A wisp's visualizer settings where the saved ones lack a field. */
export const VISUALIZER_DEFAULTS: VisualizerSettings = {
  enabled: false,
  waveform_style: 1,
  color_theme: "wisp-color",
  gradient_style: "gradient-dark",
  sensitivity: 50,
  animation_smoothness: "medium",
  audio_offset_ms: 0,
  frequency_range: 20,
  output_monitor: 0,
};

/** What the visualizer window draws with: the wisp's settings but the two the main window acts on, and the wisp's colour. */
export type WindowSettings = Omit<VisualizerSettings, "enabled" | "output_monitor"> & { wisp_favorite_color: string };

const { enabled: _enabled, output_monitor: _monitor, ...drawn } = VISUALIZER_DEFAULTS;
export const WINDOW_DEFAULTS: WindowSettings = { ...drawn, wisp_favorite_color: "#00ff88" };
