import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { NativePlaybackClock } from "../shared/playbackClock";
import { VisualizerOverlay, type VisualizerOverlayProps } from "./VisualizerOverlay";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// What the overlay hands the renderer, in place of a canvas drawing.
vi.mock("./visualizer/StyleRenderer", async (original) => ({
  ...(await original<typeof import("./visualizer/StyleRenderer")>()),
  StyleRenderer: (p: { style: number; colors: unknown; frequencyRange: number; avatarUrl?: string }) => (
    <span data-testid="renderer">{JSON.stringify({ style: p.style, colors: p.colors, frequencyRange: p.frequencyRange, avatarUrl: p.avatarUrl })}</span>
  ),
}));

class SilentContext {
  state = "running";
  destination = {};
  createAnalyser() {
    return { fftSize: 2048, frequencyBinCount: 1024, getByteFrequencyData() {}, getByteTimeDomainData() {}, connect() {} };
  }
  createMediaElementSource(): never {
    throw new TypeError("not a media element");
  }
  resume = async () => {};
  close = async () => {};
}

function playingClock() {
  const clock = new NativePlaybackClock();
  clock.setDuration(3);
  clock.startPlayback();
  return clock;
}

const SETTINGS = {
  wispFavoriteColor: "#00ff88",
  waveformStyle: 1,
  colorTheme: "wisp-color",
  gradientStyle: "gradient-dark",
  sensitivity: 50,
  animationSmoothness: "medium",
  audioOffsetMs: 0,
  frequencyRange: 20,
  enabled: true,
  outputMonitor: 0,
};

function renderOverlay(over: Partial<VisualizerOverlayProps> = {}, isPlaying = true) {
  const onWaveformChange = vi.fn();
  const onToggle = vi.fn();
  const clock = playingClock();
  const view = render(
    <VisualizerOverlay audioElement={clock} isPlaying={isPlaying} {...SETTINGS} {...over} onWaveformChange={onWaveformChange} onToggle={onToggle} />,
  );
  return { onWaveformChange, onToggle, clock, ...view };
}

// Animation frames run when the test says so.
let frames: FrameRequestCallback[] = [];
const nextFrame = () =>
  act(() => {
    const due = frames;
    frames = [];
    due.forEach((f) => f(performance.now() + 1000));
  });

beforeEach(() => {
  frames = [];
  vi.stubGlobal("AudioContext", SilentContext);
  vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => frames.push(f));
  vi.stubGlobal("cancelAnimationFrame", () => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the visualizer overlay", () => {
  it.each([
    ["while the wisp speaks", {}, true, true],
    ["not when switched off", { enabled: false }, true, false],
    ["not when a display is chosen", { outputMonitor: 2 }, true, false],
    ["not while nothing plays", {}, false, false],
  ])("shows %s", (_, over, playing, shown) => {
    renderOverlay(over, playing);
    expect(screen.queryByTestId("visualizer-overlay") !== null).toBe(shown);
  });

  it("hides when the speech ends", () => {
    const { clock } = renderOverlay();
    expect(screen.getByText("1-9, 0, -, =: Switch Style | V: Toggle")).toBeTruthy();
    act(() => clock.markEnded());
    expect(screen.queryByTestId("visualizer-overlay")).toBeNull();
  });

  it.each([
    ["0", 10],
    ["7", 7],
    ["_", 11],
    ["=", 12],
  ])("key %s picks style %s, shown or not", (key, style) => {
    const { onWaveformChange } = renderOverlay({ enabled: false });
    const event = new KeyboardEvent("keydown", { key, cancelable: true });
    window.dispatchEvent(event);
    expect(onWaveformChange).toHaveBeenCalledWith(style);
    expect(event.defaultPrevented).toBe(true);
  });

  it("V toggles, and keys typed into a text field are left alone", () => {
    const { onToggle, onWaveformChange } = renderOverlay({ enabled: true });
    fireEvent.keyDown(window, { key: "v" });
    expect(onToggle).toHaveBeenCalledWith(false);
    const field = document.createElement("textarea");
    document.body.appendChild(field);
    fireEvent.keyDown(field, { key: "5" });
    expect(onWaveformChange).not.toHaveBeenCalled();
    field.remove();
  });

  it("draws the wisp's style in its theme's colours over the chosen part of the spectrum, and follows a new saved style", () => {
    const over = { waveformStyle: 4, colorTheme: "wisp-color", gradientStyle: "gradient-complementary", frequencyRange: 35, avatarUrl: "asset://a.png" };
    const { rerender, clock } = renderOverlay(over);
    nextFrame();
    const drawn = () => JSON.parse(screen.getByTestId("renderer").textContent!);
    expect(drawn()).toEqual({ style: 4, colors: ["#00ff88", "#ff0077"], frequencyRange: 35, avatarUrl: "asset://a.png" });
    rerender(<VisualizerOverlay audioElement={clock} isPlaying {...SETTINGS} {...over} waveformStyle={6} colorTheme="fire" onWaveformChange={() => {}} onToggle={() => {}} />);
    expect(drawn()).toMatchObject({ style: 6, colors: ["#ff0000", "#ff7700", "#ffff00"] });
  });
});
