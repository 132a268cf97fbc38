import { useCallback, useRef, useState } from "react";
import type { Wisp } from "../shared/records";
import { useLatest } from "../shared/useLatest";
import { audio } from "../shell/ports";
import { groupSpeechText, int, str, turnId, type FlowMarks, type GroupStage, type Pipeline, type Turn } from "./groupTurns";

const PREFETCH_DELAY_MS = 100;

export interface PreparedTurnHooks {
  marks: FlowMarks;
  /** Asks the backend for the conversation's next turn. */
  continueTurn: () => Promise<Turn | null>;
  wispOf: (id: string) => Wisp | null;
  /** Whether a wisp's turns are spoken. */
  speaks: (wisp: Wisp | null) => boolean;
  signedIn: () => boolean;
  setStage: (stage: GroupStage) => void;
  setNextSpeaker: (id: string) => void;
  /** Speaks a turn, a failure logged under `label`. */
  speak: (label: string, play: () => Promise<unknown>) => Promise<unknown>;
  /** The turn's tool calls go under its message. */
  attachTools: (turn: Turn, speakerId: string, messageId: string) => void;
  /** The turn shows as message `id`. */
  show: (turn: Turn, id: string, speakerId: string) => void;
  /** A preparation has ended, however it ended. */
  settled: () => void;
}

/**
 * Each speaker's next turn prepared ahead of its time, by wisp id: asked for and its sound made
 * while the current turn is shown, so it is ready when that one ends. Timers and awaited calls read
 * the latest state.
 */
export function usePreparedTurns(hooks: PreparedTurnHooks) {
  const [pipelines, setPipelines] = useState<Record<string, Pipeline>>({});
  const latest = useRef<Record<string, Pipeline>>({});
  const h = useLatest(hooks);
  const { marks } = hooks;

  /** Changes a speaker's pipeline; null makes it idle again. */
  const set = useCallback((wispId: string, change: Partial<Pipeline> | null) => {
    const idle: Pipeline = { status: "idle", turn: null, audioPath: null, name: h.current.wispOf(wispId)?.name ?? wispId };
    const next = { ...latest.current };
    next[wispId] = change === null ? idle : { ...(next[wispId] ?? idle), ...change };
    latest.current = next;
    setPipelines(next);
  }, []);

  const prefetch = async (wispId: string) => {
    const { continueTurn, wispOf, speaks, setStage } = h.current;
    if (marks.prefetchInFlight) return console.log(`[Prefetch] Already fetching, skipping prefetch for ${wispId}`);
    const current = latest.current[wispId];
    if (current && current.status !== "idle") return console.log(`[Prefetch] Wisp ${wispId} already active (${current.status}), skipping`);
    if (!marks.conversationId || !h.current.signedIn()) return console.log("[Prefetch] Missing required data");
    const forConversation = marks.conversationId;
    marks.prefetchInFlight = true;
    set(wispId, { status: "processing" });
    setStage({ stage: "processing", name: wispOf(wispId)?.name, id: wispId });
    try {
      const turn = await continueTurn();
      if (marks.conversationId !== forConversation || !marks.active) {
        set(wispId, null); // stopped meanwhile: the turn is not shown
        return;
      }
      if (!turn) {
        console.log("[Prefetch] No response (conversation ended)");
        set(wispId, null);
        return;
      }
      marks.lastTurn = Math.max(marks.lastTurn, int(turn.turn_number));
      let speaker = str(turn.speaker_id);
      if (speaker !== wispId) {
        console.log(`[Prefetch] Speaker mismatch: expected ${wispId}, got ${speaker}`);
        set(wispId, null);
        h.current.setNextSpeaker(speaker);
      }
      if (!speaker) speaker = wispId;
      set(speaker, { status: "generating_tts", turn });
      setStage({ stage: "generating_tts", name: wispOf(speaker)?.name, id: speaker });
      let path: string | null = null;
      if (speaks(wispOf(speaker))) {
        try {
          path = await audio.get().prefetchTTS(speaker, groupSpeechText(str(turn.message)));
        } catch (err) {
          console.error("[Prefetch] TTS error:", err);
        }
      }
      set(speaker, { status: "ready", turn, audioPath: path });
    } catch (err) {
      console.error(`[Prefetch] Error for wisp ${wispId}:`, err);
      set(wispId, null);
      setStage({ stage: "idle" });
    } finally {
      marks.prefetchInFlight = false;
      h.current.settled();
    }
  };

  /** A turn prepared ahead: its tools attached, spoken with the sound made beforehand (or made now if that failed), then shown. */
  const play = async (wispId: string) => {
    const { wispOf, speaks, speak } = h.current;
    const pipe = latest.current[wispId];
    if (!pipe?.turn) return;
    if (marks.presenting) return console.log("[Prefetch] Already playing, skipping");
    const turn = pipe.turn;
    const id = turnId(turn, marks.conversationId);
    if (marks.shown.has(id)) return set(wispId, null);
    marks.presenting = true;
    const wisp = wispOf(wispId);
    h.current.attachTools(turn, wispId, id);
    if (speaks(wisp) && h.current.signedIn()) {
      const words = groupSpeechText(str(turn.message));
      const prepared = pipe.audioPath;
      if (prepared) await speak("Prefetched TTS playback error:", () => audio.get().playPrefetchedTTS(prepared, words));
      else {
        h.current.setStage({ stage: "generating_tts", name: wisp?.name, id: wispId });
        await speak("TTS error:", () => audio.get().playTTS(wispId, words));
      }
    }
    h.current.show(turn, id, wispId);
    set(wispId, null);
  };

  return {
    pipelines,
    /** The turn of `next` is prepared shortly, while the flow goes on by itself. */
    prepareNext: (next: string) => {
      h.current.setNextSpeaker(next);
      if (!marks.autoContinue || marks.paused) return;
      setTimeout(() => {
        if (marks.autoContinue && !marks.paused) void prefetch(next);
      }, PREFETCH_DELAY_MS);
    },
    /** Shows the turn a speaker has ready, if one has; whether one had. */
    playReady: () => {
      const ready = Object.entries(latest.current).find(([, p]) => p.status === "ready" && p.turn);
      if (ready) {
        console.log(`[Prefetch] Found ready pipeline, playing ${ready[1].name}`);
        void play(ready[0]);
      }
      return ready !== undefined;
    },
    /** Whether some turn is still being prepared. */
    preparing: () => Object.values(latest.current).some((p) => p.status === "processing" || p.status === "generating_tts"),
    clear: () => {
      latest.current = {};
      setPipelines({});
    },
  };
}
