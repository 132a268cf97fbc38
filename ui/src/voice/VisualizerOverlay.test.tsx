import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { NativePlaybackClock } from "../shared/playbackClock";
import { VisualizerOverlay } from "./VisualizerController";
import { VISUALIZER_DEFAULTS } from "./visualizer/defaults";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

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

function renderOverlay(over: Partial<typeof VISUALIZER_DEFAULTS> = {}, isPlaying = true) {
  const onWaveformChange = vi.fn();
  const onToggle = vi.fn();
  const clock = playingClock();
  const view = render(
    <VisualizerOverlay
      audioElement={clock}
      isPlaying={isPlaying}
      settings={{ ...VISUALIZER_DEFAULTS, enabled: true, ...over }}
      favorite="#00ff88"
      onWaveformChange={onWaveformChange}
      onToggle={onToggle}
    />,
  );
  return { onWaveformChange, onToggle, clock, ...view };
}

beforeEach(() => {
  vi.stubGlobal("AudioContext", SilentContext);
  vi.stubGlobal("requestAnimationFrame", () => 0);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the visualizer overlay", () => {
  it.each([
    ["while the wisp speaks", {}, true, true],
    ["not when switched off", { enabled: false }, true, false],
    ["not when a display is chosen", { output_monitor: 2 }, true, false],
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
});
