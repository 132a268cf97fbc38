// Root view of the "visualizer" window (opened by the shell at the path /visualizer): draws the
// frames, playing state and settings the main window sends, over the whole window.
import { Component, useEffect, useMemo, useState, type ReactNode } from "react";
import { emit, listen } from "../shell/native";
import { visualizerColors } from "./visualizer/colors";
import { WINDOW_DEFAULTS, type WindowSettings } from "./visualizer/defaults";
import { StyleRenderer, styleForKey } from "./visualizer/StyleRenderer";

const SILENCE = new Array<number>(1024).fill(0);

export function VisualizerWindow() {
  const [settings, setSettings] = useState<WindowSettings>(WINDOW_DEFAULTS);
  const [playing, setPlaying] = useState(false);
  const [frequencies, setFrequencies] = useState<number[]>(SILENCE);
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });

  useEffect(() => {
    // Subscribed once: up to 60 frames a second arrive here.
    const subscriptions = [
      listen<Partial<WindowSettings>>("visualizer-settings-update", (e) => setSettings((s) => ({ ...s, ...e.payload }))),
      listen<{ isPlaying?: boolean }>("visualizer-playback-update", (e) => setPlaying(e.payload?.isPlaying === true)),
      listen<{ frequencyData?: number[] }>("visualizer-audio-data", (e) => {
        if (Array.isArray(e.payload?.frequencyData)) setFrequencies(e.payload.frequencyData);
      }),
    ];
    return () => subscriptions.forEach((s) => void s.then((unlisten) => unlisten()));
  }, []);

  useEffect(() => {
    const resize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    const key = (e: KeyboardEvent) => {
      const style = styleForKey(e.key);
      if (style !== null) {
        e.preventDefault();
        setSettings((s) => ({ ...s, waveform_style: style }));
      } else if (e.key === "v" || e.key === "V") {
        e.preventDefault();
        emit("visualizer-toggle-request").catch((err) => console.error("Failed to emit toggle request:", err));
      }
    };
    window.addEventListener("resize", resize);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("resize", resize);
      window.removeEventListener("keydown", key);
    };
  }, []);

  const colors = useMemo(
    () => visualizerColors({ color_theme: settings.color_theme, gradient_style: settings.gradient_style }, settings.wisp_favorite_color, true),
    [settings.color_theme, settings.gradient_style, settings.wisp_favorite_color],
  );

  const picture = playing ? (
    <RenderGuard key={settings.waveform_style}>
      <StyleRenderer
        style={settings.waveform_style}
        frequencyData={frequencies}
        colors={colors}
        width={size.width}
        height={size.height}
        frequencyRange={settings.frequency_range}
      />
    </RenderGuard>
  ) : null;

  return (
    <main
      data-testid="visualizer-window"
      data-playing={playing}
      data-style={settings.waveform_style}
      style={{ position: "fixed", left: 0, top: 0, width: size.width, height: size.height, margin: 0, padding: 0, overflow: "hidden", background: "black" }}
    >
      <span className="sr-only">Audio visualizer</span>
      {picture}
    </main>
  );
}

/** A renderer that fails shows its error in place of the picture; another style starts afresh. */
class RenderGuard extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  componentDidCatch(error: unknown) {
    console.error("🎵 VisualizerWindow: Error rendering waveform:", error);
  }
  render() {
    if (this.state.error === null) return this.props.children;
    return <p style={{ color: "white" }}>Error rendering waveform: {String(this.state.error)}</p>;
  }
}
