import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NativePlaybackClock } from "../shared/playbackClock";
import { fakeAudio } from "../test/fakePorts";
import { TypewriterText } from "./TypewriterText";

let chunks: ReturnType<typeof fakeAudio>;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  chunks = fakeAudio();
});
afterEach(() => vi.useRealTimers());

const TEXT = "x".repeat(100);
const shownLength = () => screen.getByTestId("reveal").textContent?.length ?? 0;
const at = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function reveal(clock: NativePlaybackClock | null, props: Partial<Parameters<typeof TypewriterText>[0]> = {}) {
  const onComplete = vi.fn();
  const view = render(
    <span data-testid="reveal">
      <TypewriterText text={TEXT} audioElement={clock} onComplete={onComplete} {...props} />
    </span>,
  );
  return { onComplete, view };
}

describe("the playback clock", () => {
  it("runs 0.75 s ahead of the sound, up to the estimated end; stopped it reads 0, ended the duration", () => {
    const clock = new NativePlaybackClock();
    expect(Number.isNaN(clock.duration)).toBe(true);
    clock.setDuration(2);
    clock.startPlayback();
    expect(clock.currentTime).toBeCloseTo(0.75);
    vi.advanceTimersByTime(1250);
    expect(clock.currentTime).toBe(2);
    vi.advanceTimersByTime(5000);
    expect(clock.currentTime).toBe(2);
    clock.stop();
    expect(clock.currentTime).toBe(0);
    clock.markEnded();
    expect(clock.currentTime).toBe(2);
  });
});

describe("TypewriterText", () => {
  it("shows everything at once without a clock", () => {
    const { onComplete } = reveal(null);
    expect(shownLength()).toBe(100);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("keeps pace with the clock: 25 characters a second over 4 s, plus the look-ahead", () => {
    const clock = new NativePlaybackClock();
    clock.setDuration(4);
    clock.startPlayback();
    reveal(clock);
    // The clock already holds the 0.75 s lead; the text is drawn once per frame (16 ms here).
    const paced = () => {
      const late = Math.floor(25 * clock.currentTime) + 2;
      expect(shownLength()).toBeLessThanOrEqual(late);
      expect(shownLength()).toBeGreaterThanOrEqual(late - 1);
    };
    at(16);
    paced();
    at(1000);
    paced();
  });

  it("shows all of it once the sound has ended, and says so a little later", () => {
    const clock = new NativePlaybackClock();
    clock.setDuration(4);
    clock.startPlayback();
    const { onComplete } = reveal(clock);
    at(500);
    expect(shownLength()).toBeLessThan(100);
    act(() => clock.markEnded());
    at(16);
    expect(shownLength()).toBe(100);
    at(150);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("types at 40 characters a second when the clock does not start within 800 ms", () => {
    const clock = new NativePlaybackClock();
    clock.setDuration(4);
    reveal(clock);
    at(790);
    expect(shownLength()).toBe(2); // the look-ahead only, while nothing plays
    at(1010); // a second after the grace ran out
    expect(shownLength()).toBeGreaterThanOrEqual(38);
    expect(shownLength()).toBeLessThanOrEqual(41);
  });

  it("shares the text among the chunks the audio service plays and holds a chunk's end until the next one plays", () => {
    const clock = new NativePlaybackClock();
    clock.setDuration(2);
    clock.startPlayback();
    chunks.setState({ totalChunks: 3, currentChunk: 2, isLastChunk: false });
    const { onComplete } = reveal(clock);
    at(16);
    expect(shownLength()).toBeGreaterThanOrEqual(34);
    expect(shownLength()).toBeLessThan(68);
    act(() => clock.markEnded());
    at(500);
    expect(shownLength()).toBe(68);
    expect(onComplete).not.toHaveBeenCalled();
    act(() => {
      chunks.setState({ currentChunk: 3, isLastChunk: true });
      clock.setDuration(2);
      clock.startPlayback();
    });
    at(16);
    expect(shownLength()).toBeGreaterThanOrEqual(68);
    expect(shownLength()).toBeLessThan(100);
    act(() => clock.markEnded());
    at(200);
    expect(shownLength()).toBe(100);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });
});
