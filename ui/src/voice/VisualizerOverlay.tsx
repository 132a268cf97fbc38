// The visualizer over the main window while the selected wisp speaks.
import { useEffect, useMemo, useRef, useState } from "react";
import { visualizerColors } from "./visualizer/colors";
import { StyleRenderer, styleForKey } from "./visualizer/StyleRenderer";
import { useAudioAnalyzer, type PlaybackElement } from "./visualizer/useAudioAnalyzer";

export interface VisualizerOverlayProps {
  /** The playback clock of the speech now playing. */
  audioElement: PlaybackElement | null;
  isPlaying: boolean;
  wispFavoriteColor: string;
  avatarUrl?: string;
  /** The wisp's saved visualizer settings. */
  waveformStyle: number;
  colorTheme: string;
  gradientStyle: string;
  sensitivity: number;
  animationSmoothness: string;
  audioOffsetMs: number;
  frequencyRange: number;
  enabled: boolean;
  /** 0: this overlay; a display's id: the visualizer window there, and no overlay. */
  outputMonitor: number;
  onWaveformChange: (style: number) => void;
  onToggle: (enabled: boolean) => void;
}

/**
 * The visualizer over the main window while the wisp speaks and no display is chosen; its
 * analyser also feeds the visualizer window. The native player gives the page no sound, so the
 * frames are silence and the renderers show their idle pictures.
 */
export function VisualizerOverlay({
  audioElement,
  isPlaying,
  wispFavoriteColor,
  avatarUrl,
  waveformStyle,
  colorTheme,
  gradientStyle,
  sensitivity,
  animationSmoothness,
  audioOffsetMs,
  frequencyRange,
  enabled,
  outputMonitor,
  onWaveformChange,
  onToggle,
}: VisualizerOverlayProps) {
  // A switched-off visualizer needs no analysis (nor its frames sent 45 times a second).
  const analyzer = useAudioAnalyzer(isPlaying && enabled ? audioElement : null, { fftSize: 2048, sensitivity, audioOffsetMs, animationSmoothness });
  const [style, setStyle] = useState(waveformStyle);
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });
  useEffect(() => setStyle(waveformStyle), [waveformStyle]);
  const enabledNow = useRef(enabled);
  enabledNow.current = enabled;

  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA")) return;
      const picked = styleForKey(e.key);
      if (picked !== null) {
        e.preventDefault();
        setStyle(picked);
        onWaveformChange(picked);
      } else if (e.key === "v" || e.key === "V") {
        e.preventDefault();
        onToggle(!enabledNow.current);
      }
    };
    const resize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("keydown", key);
    window.addEventListener("resize", resize);
    return () => {
      window.removeEventListener("keydown", key);
      window.removeEventListener("resize", resize);
    };
  }, [onWaveformChange, onToggle]);

  const colors = useMemo(
    () => visualizerColors({ color_theme: colorTheme, gradient_style: gradientStyle }, wispFavoriteColor),
    [colorTheme, gradientStyle, wispFavoriteColor],
  );

  if (!isPlaying || !enabled || !analyzer.isAnalyzing || outputMonitor !== 0) return null;
  const frame = analyzer.analyzerData;
  return (
    <div data-testid="visualizer-overlay" style={{ position: "fixed", inset: 0, zIndex: 9999, background: "black", pointerEvents: "none" }}>
      {frame && (
        <StyleRenderer
          style={style}
          frequencyData={frame.frequencyData}
          colors={colors}
          width={size.width}
          height={size.height}
          frequencyRange={frequencyRange}
          avatarUrl={avatarUrl}
        />
      )}
      <span style={{ position: "absolute", right: 12, bottom: 8, fontFamily: "monospace", fontSize: 11, color: "rgba(255,255,255,0.35)" }}>
        1-9, 0, -, =: Switch Style | V: Toggle
      </span>
    </div>
  );
}
