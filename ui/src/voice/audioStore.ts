import { create } from "zustand";
import { listen } from "../shell/native";
import type { AudioService } from "../shell/ports";
import { NativePlaybackClock } from "../shared/playbackClock";
import { voiceApi } from "./api";

/** The chunk files of a reply: "_chunk_1" becomes "_chunk_k", or "_chunk_k" goes before the extension. */
export function chunkPaths(first: string, total: number | null | undefined): string[] {
  const n = total && total > 1 ? total : 1;
  if (n === 1) return [first];
  return Array.from({ length: n }, (_, i) => {
    const k = i + 1;
    if (first.includes("_chunk_1")) return first.replace("_chunk_1", `_chunk_${k}`);
    const dot = first.lastIndexOf(".");
    return dot < 0 ? `${first}_chunk_${k}` : `${first.slice(0, dot)}_chunk_${k}${first.slice(dot)}`;
  });
}

interface Ended {
  success?: boolean;
  error?: string | null;
  playback_id?: number;
}
interface ChunkReady {
  audio_path?: string | null;
  chunk_index?: number;
  is_final?: boolean;
  error?: string | null;
  sentence_text?: string | null;
}

// The playback now under way and the streamed chunks waiting, outside React: events and
// awaited calls interleave, and each reads the latest.
let sequence: string[] = [];
// The text last spoken: the same reply is not spoken twice in a row.
let lastSpoken: string | null = null;
let position = 0;
let currentId: number | null = null;
// Ends that came before the answer that started their player.
const endedEarly = new Map<number, Ended>();
const EARLY_ENDS_KEPT = 16;
// Speech generated ahead of its turn: first file's path to all of the reply's files.
const prepared = new Map<string, string[]>();
let safety: ReturnType<typeof setTimeout> | null = null;
// The sound plays outside the page: this clock stands for it (time from the estimated duration).
const clock = new NativePlaybackClock();
const stream = { on: false, ended: false, next: 1, busy: false, chunks: new Map<number, string | null>(), sentences: new Map<number, string>() };

/**
 * Why spoken replies cannot be heard on this machine, told to the user once; none while they can.
 * While `off` holds a reason no player is started (replies show as text), until the user asks to
 * try again.
 */
export const useSpeechProblem = create<{ problem: string | null; told: boolean; off: string | null; dismiss(): void; retry(): void }>()((set) => ({
  problem: null,
  told: false,
  off: null,
  dismiss: () => set({ problem: null }),
  retry: () => {
    failures = 0;
    set({ problem: null, told: false, off: null });
  },
}));

const NO_PLAYER = "No audio player found";
// A file may fail on its own; this many failures in a row, with no sound in between, say that
// nothing will play here (a player without a sound server fails every file).
export const FAILURES_BEFORE_TELLING = 3;
let failures = 0;

function tell(problem: string, off: string | null) {
  if (useSpeechProblem.getState().told) return;
  useSpeechProblem.setState({ told: true, problem, off });
}

function noticeMissingPlayer(error: string | null | undefined) {
  if (!error?.startsWith(NO_PLAYER)) return;
  tell(
    "Spoken replies cannot play: no audio player is installed. Install one of pipewire-bin (pw-play), pulseaudio-utils (paplay), alsa-utils (aplay) or ffmpeg (ffplay), or name a player in the WISPS_AUDIO_PLAYER setting.",
    null,
  );
}

/** Counts how a sound the page waited for went: one that played clears the count. */
function noteOutcome(ok: boolean, error: string | null | undefined) {
  if (ok) {
    failures = 0;
    return;
  }
  noticeMissingPlayer(error);
  failures += 1;
  if (failures < FAILURES_BEFORE_TELLING) return;
  const reason = error || "the reason was not given";
  tell(`Spoken replies cannot be heard: the last ${failures} failed (${reason}). Replies are shown as text until you try again.`, reason);
}

function resetStream(on: boolean) {
  Object.assign(stream, { on, ended: false, next: 1, busy: false });
  stream.chunks.clear();
  stream.sentences.clear();
}

/** Subscribes the player to the app's playback and streaming events; the returned call undoes it. */
let attach: () => () => void = () => () => {};
export const attachAudioEvents = () => attach();

/** Forgets the text last spoken (a new user, a test). */
export function forgetLastSpoken() {
  lastSpoken = null;
}

/** The reason no player is started now, or null while sound may play. */
const speechOff = () => useSpeechProblem.getState().off;

export const useAudioStore = create<AudioService>()((set) => {
  const finish = (stopped = false) => {
    currentId = null;
    if (safety) clearTimeout(safety);
    safety = null;
    if (stopped) clock.stop();
    else if (!clock.paused) clock.markEnded();
    set({ isPlaying: false, currentSentence: "", totalChunks: 1, currentChunk: 1, isLastChunk: true });
  };

  /** A lost "audio-playback-ended" must not hold the reply up forever: the file counts as ended 10 s after its estimated end. */
  const armSafetyTimer = (duration: number) => {
    if (safety) clearTimeout(safety);
    safety = setTimeout(() => {
      console.warn(`[AudioContext] Safety timeout: audio-playback-ended not received after ${duration + 10}s, recovering`);
      onEnded();
    }, (duration + 10) * 1000);
  };

  /**
   * Starts one file; resolves once the player runs. Its end arrives as an event; true when that
   * event came before the answer did (a very short file), so the caller goes on at once.
   */
  const startFile = async (path: string, sentence: string): Promise<boolean> => {
    const answer = await voiceApi.now.playAudio(path);
    const duration = typeof answer?.duration === "number" ? answer.duration : 5;
    currentId = typeof answer?.playback_id === "number" ? answer.playback_id : null;
    clock.reset();
    clock.setDuration(duration);
    clock.startPlayback();
    if (answer?.player === "") noticeMissingPlayer(NO_PLAYER);
    set({ isPlaying: true, startedAt: performance.now(), duration, currentSentence: sentence });
    const early = currentId === null ? undefined : endedEarly.get(currentId);
    if (early) {
      endedEarly.delete(currentId!);
      currentId = null;
      noteOutcome(early.success !== false, early.error);
      return true;
    }
    armSafetyTimer(duration);
    return false;
  };

  const playFile = async (path: string, sentence: string) => {
    if (await startFile(path, sentence)) onEnded();
  };

  /**
   * Plays the streamed chunks that are due, in index order: a chunk that arrives early waits for
   * those before it, one that failed in the backend is skipped. Nothing happens while a chunk plays
   * (its end takes up the next) or is being started.
   */
  const playNextStreamChunk = async () => {
    if (stream.busy || currentId !== null) return;
    stream.busy = true;
    try {
      while (stream.on && stream.chunks.has(stream.next)) {
        const index = stream.next++;
        const path = stream.chunks.get(index);
        const sentence = stream.sentences.get(index) ?? "";
        stream.chunks.delete(index);
        stream.sentences.delete(index);
        if (!path || speechOff()) continue;
        try {
          if (!(await startFile(path, sentence))) return; // it plays; its end goes on
        } catch (err) {
          console.error("[AudioContext] Streaming chunk playback failed:", err);
        }
      }
    } finally {
      stream.busy = false;
    }
    if (!stream.on || stream.ended) {
      if (stream.ended) resetStream(false);
      finish();
    } else {
      set({ currentSentence: "" });
    }
  };

  const onEnded = () => {
    if (safety) clearTimeout(safety);
    safety = null;
    currentId = null;
    if (stream.on) {
      void playNextStreamChunk();
      return;
    }
    if (position + 1 < sequence.length && !speechOff()) {
      position += 1;
      set({ currentChunk: position + 1, isLastChunk: position + 1 >= sequence.length });
      playFile(sequence[position], "").catch((err) => {
        console.error("[AudioContext] Failed to play next chunk:", err);
        finish();
      });
      return;
    }
    finish();
  };

  attach = () => {
    const stops = [
      listen<Ended>("audio-playback-ended", (e) => {
        const ended = e.payload ?? {};
        const id = ended.playback_id;
        if (ended.success === false && ended.error) console.warn("[AudioContext] Playback failed:", ended.error);
        // An earlier player's late end must not end the file now playing; one that beats the
        // answer that started it is kept for that answer.
        if (typeof id === "number" && id !== currentId) {
          if (currentId === null) {
            endedEarly.set(id, ended);
            // Ends of stopped players are never asked for: only the newest few are kept.
            if (endedEarly.size > EARLY_ENDS_KEPT) endedEarly.delete(endedEarly.keys().next().value!);
          }
          return;
        }
        noteOutcome(ended.success !== false, ended.error);
        onEnded();
      }),
      listen<ChunkReady>("tts-audio-ready", (e) => {
        if (!stream.on) return;
        const c = e.payload ?? {};
        if (typeof c.chunk_index !== "number") return;
        if (c.error) noteOutcome(false, c.error);
        stream.chunks.set(c.chunk_index, c.error ? null : (c.audio_path ?? null));
        if (c.sentence_text) stream.sentences.set(c.chunk_index, c.sentence_text);
        if (c.is_final) stream.ended = true;
        if (c.chunk_index === stream.next) void playNextStreamChunk();
      }),
      listen("tts-stream-end", () => {
        if (!stream.on) return;
        stream.ended = true;
        void playNextStreamChunk();
      }),
    ];
    return () => {
      for (const stop of stops) void stop.then((unlisten) => unlisten());
      sequence = [];
      position = 0;
      lastSpoken = null;
      resetStream(false);
      finish(true);
    };
  };

  const playSequence = async (files: string[]) => {
    sequence = files;
    position = 0;
    set({ totalChunks: sequence.length, currentChunk: 1, isLastChunk: sequence.length <= 1 });
    await playFile(sequence[0], "");
  };

  return {
    isPlaying: false,
    currentSentence: "",
    startedAt: 0,
    duration: 0,
    audioElement: clock,
    totalChunks: 1,
    currentChunk: 1,
    isLastChunk: true,
    // While sound cannot be heard here (the user was told), replies are not spoken at all.
    playTTS: async (wispId, text) => {
      if (text === lastSpoken) throw "TTS skipped: duplicate text";
      if (speechOff()) return;
      try {
        const answer = await voiceApi.now.generateSpeech(wispId, text);
        if (!answer?.success || !answer.audio_path) {
          console.error("[AudioContext] TTS generation failed:", answer?.error);
          throw `TTS generation failed: ${answer?.error ?? "no audio"}`;
        }
        await playSequence(chunkPaths(answer.audio_path, answer.total_chunks));
        lastSpoken = text;
      } catch (err) {
        console.error("[AudioContext] TTS error:", err);
        sequence = [];
        finish();
        throw err;
      }
    },
    prefetchTTS: async (wispId, text) => {
      try {
        const off = speechOff();
        if (off) throw `TTS prefetch skipped: sound cannot be heard here (${off})`;
        const answer = await voiceApi.now.generateSpeech(wispId, text);
        if (!answer?.success || !answer.audio_path) throw `TTS prefetch failed: ${answer?.error ?? "no audio"}`;
        prepared.set(answer.audio_path, chunkPaths(answer.audio_path, answer.total_chunks));
        return answer.audio_path;
      } catch (err) {
        console.error("TTS prefetch error:", err);
        throw err;
      }
    },
    playPrefetchedTTS: async (path, text) => {
      if (text === lastSpoken) throw "TTS skipped: duplicate text";
      const files = prepared.get(path) ?? [path];
      prepared.delete(path);
      if (speechOff()) return;
      try {
        await playSequence(files);
        lastSpoken = text;
      } catch (err) {
        console.error("Prefetched TTS playback error:", err);
        throw err;
      }
    },
    stopAudio: async () => {
      sequence = [];
      finish(true);
      await voiceApi.now.stopAudio().catch(() => undefined);
    },
    startStreamingPlayback: () => {
      resetStream(true);
      set({ isPlaying: true, currentSentence: "" });
    },
    resetStreamingState: () => {
      resetStream(false);
      if (currentId === null) set({ isPlaying: false, currentSentence: "" });
    },
  };
});
