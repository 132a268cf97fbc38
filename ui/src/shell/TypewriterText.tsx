import { useEffect, useRef, useState } from "react";
import type { PlaybackClock } from "../shared/playbackClock";
import { audio } from "./ports";

const FALLBACK_CPS = 40;
const START_GRACE_MS = 800;
const SAFETY_MS = 120_000;
const COMPLETE_DELAY_MS = 150;
const LOOK_AHEAD_SECS = 0.05;

export interface TypewriterTextProps {
  text: string;
  /** The clock of the sound being played; none shows the text at once. */
  audioElement: PlaybackClock | null;
  onComplete?: () => void;
  onTextUpdate?: (shown: string) => void;
}

/**
 * A spoken reply's text, revealed in step with its playback; typed at a steady pace when the clock
 * gives no time. A reply spoken as several chunk files is shared out evenly among them, each part
 * revealed while its chunk plays (which chunk plays, the audio service says).
 */
export function TypewriterText({ text, audioElement, onComplete, onTextUpdate }: TypewriterTextProps) {
  const totalChunks = audio.use((s) => s.totalChunks);
  const currentChunk = audio.use((s) => s.currentChunk);
  const isLastChunk = audio.use((s) => s.isLastChunk);
  const [shown, setShown] = useState(audioElement ? "" : text);
  const callbacks = useRef({ onComplete, onTextUpdate });
  callbacks.current = { onComplete, onTextUpdate };

  useEffect(() => {
    const L = text.length;
    const show = (n: number) => {
      const prefix = text.slice(0, n);
      setShown(prefix);
      callbacks.current.onTextUpdate?.(prefix);
    };
    let done = false;
    let frame = 0;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const finish = (late = false) => {
      if (done) return;
      done = true;
      cancelAnimationFrame(frame);
      timers.forEach(clearTimeout);
      show(L);
      if (late) timers.push(setTimeout(() => callbacks.current.onComplete?.(), COMPLETE_DELAY_MS));
      else callbacks.current.onComplete?.();
    };
    if (!audioElement) {
      finish();
      return;
    }
    const clock = audioElement;
    const size = totalChunks <= 1 ? L : Math.ceil(L / totalChunks);
    const start = totalChunks <= 1 ? 0 : (currentChunk - 1) * size;
    const end = totalChunks <= 1 ? L : Math.min(currentChunk * size, L);
    const began = performance.now();
    let fallbackSince: number | null = null;
    let rate: number | null = null;
    let rateFor = NaN;
    const safety = setTimeout(() => {
      console.warn("[TypewriterText] Safety timeout reached (120s), forcing complete");
      finish();
    }, SAFETY_MS);
    timers.push(safety);
    const fallback = () => {
      if (fallbackSince !== null) return;
      fallbackSince = performance.now();
      clearTimeout(safety);
    };
    const ask = () => {
      cancelAnimationFrame(frame);
      if (!done) frame = requestAnimationFrame(step);
    };
    const onEnd = () => (isLastChunk ? finish(true) : (show(end), ask()));
    function step() {
      if (done) return;
      if (fallbackSince === null && (clock.error || (clock.ended && clock.currentTime === 0) || (performance.now() - began > START_GRACE_MS && clock.currentTime < 0.1))) fallback();
      if (fallbackSince !== null) {
        const n = Math.max(1, Math.min(L, Math.floor(((performance.now() - fallbackSince) / 1000) * FALLBACK_CPS)));
        show(n);
        if (n >= L) finish(true);
        else ask();
        return;
      }
      if (clock.ended) return onEnd();
      const duration = clock.duration;
      if (!duration || !Number.isFinite(duration)) {
        if (L > 0) show(1);
        return ask();
      }
      if (rate === null || duration !== rateFor) {
        rate = (end - start) / duration;
        rateFor = duration;
      }
      const count = Math.min(L, start + Math.min(end - start, Math.floor(clock.currentTime * rate) + Math.ceil(rate * LOOK_AHEAD_SECS)));
      show(Math.max(1, count));
      if (!clock.paused) return ask();
      if (clock.ended) return onEnd();
      if (clock.error) fallback();
      ask();
    }
    const onPlay = () => {
      if (done || fallbackSince !== null) return;
      rate = null;
      ask();
    };
    const onError = () => {
      fallback();
      ask();
    };
    const onDuration = () => {
      rate = null;
    };
    const onHidden = () => {
      if (document.hidden) finish();
    };
    clock.addEventListener("play", onPlay);
    clock.addEventListener("ended", ask);
    clock.addEventListener("error", onError);
    clock.addEventListener("durationchange", onDuration);
    document.addEventListener("visibilitychange", onHidden);
    if (clock.error || (clock.ended && clock.currentTime === 0)) {
      fallback();
      ask();
    } else if (clock.ended) finish();
    else ask();
    return () => {
      done = true;
      cancelAnimationFrame(frame);
      timers.forEach(clearTimeout);
      clock.removeEventListener("play", onPlay);
      clock.removeEventListener("ended", ask);
      clock.removeEventListener("error", onError);
      clock.removeEventListener("durationchange", onDuration);
      document.removeEventListener("visibilitychange", onHidden);
    };
  }, [text, audioElement, totalChunks, currentChunk, isLastChunk]);

  return <span className="whitespace-pre-wrap">{shown}</span>;
}
