import { useCallback, useEffect, useRef, useState } from "react";
import type { ChatResponse } from "../shared/records";
import { useLatest } from "../shared/useLatest";
import { listen } from "../shell/native";
import { audio } from "../shell/ports";
import { chatApi } from "./api";
import { useChatMessageStore } from "./messageStore";
import { cleanReply, imagesIn } from "./replyText";

export const INTERRUPTED = "*[interrupted]*";

/** A streamed reply while it is being spoken. */
interface Streaming {
  tokens: string;
  fullText: string | null;
  finished: number;
  sentence: string;
  replyId: string;
  blockNumber: number | null;
}

/**
 * A reply streamed as it is spoken: its tokens gathered, its text shown in step with the speech,
 * and the whole reply added to the wisp's conversation once the speech is over. Cut short, the
 * part heard so far is kept, marked as interrupted. `onToken` hears every token that arrives.
 */
export function useReplyStream(wispId: string | null, wispName: string | undefined, onToken: () => void) {
  const streamRef = useRef<Streaming | null>(null);
  const [view, setView] = useState<string | null>(null);
  // Bumped when a streamed reply starts: the reveal below ticks only while one runs.
  const [starts, setStarts] = useState(0);
  const onTokenRef = useLatest(onToken);
  const store = useChatMessageStore.getState;

  useEffect(() => setView(null), [wispId]);

  // Stream events carry no wisp: they belong to the turn streaming now.
  useEffect(() => {
    const offs = [
      listen<{ token?: string }>("tts-text-token", (e) => {
        const s = streamRef.current;
        if (!s || typeof e.payload?.token !== "string") return;
        s.tokens += e.payload.token;
        onTokenRef.current();
      }),
      listen<{ full_text?: string }>("tts-stream-end", (e) => {
        if (streamRef.current && typeof e.payload?.full_text === "string") streamRef.current.fullText = e.payload.full_text;
      }),
    ];
    return () => offs.forEach((p) => void p.then((off) => off()));
  }, []);

  /** The share of the streamed reply heard so far. */
  const heardChars = useCallback((wholeSentence: boolean) => {
    const s = streamRef.current;
    if (!s) return 0;
    const { startedAt, duration, currentSentence } = audio.get();
    const progress = Math.min(1, (performance.now() - startedAt) / 1000 / (duration || 5));
    return s.finished + (currentSentence ? (wholeSentence ? currentSentence.length : Math.ceil(currentSentence.length * progress)) : 0);
  }, []);

  // The streamed reply shown in step with its speech, and added once speech is over.
  useEffect(() => {
    let quietSince: number | null = null;
    const tick = setInterval(() => {
      const s = streamRef.current;
      if (!s || !wispId) {
        clearInterval(tick);
        return;
      }
      const { currentSentence, isPlaying: playing } = audio.get();
      if (currentSentence !== s.sentence) {
        if (s.sentence) s.finished += s.sentence.length + 1;
        s.sentence = currentSentence;
      }
      const shown = (s.fullText ?? s.tokens).slice(0, heardChars(false));
      setView(cleanReply(shown || ""));
      if (!playing && s.fullText !== null) {
        quietSince ??= Date.now();
        if (Date.now() - quietSince >= 1000) {
          store().addMessage(wispId, {
            id: s.replyId,
            sender: "wisp",
            wispName,
            content: cleanReply(s.fullText),
            images: imagesIn(s.fullText),
            timestamp: new Date(),
            blockNumber: s.blockNumber ?? undefined,
          });
          streamRef.current = null;
          setView(null);
        }
      } else {
        quietSince = null;
      }
    }, 50);
    return () => clearInterval(tick);
  }, [wispId, wispName, heardChars, store, starts]);

  return {
    /** The part of the reply heard so far, or null while none streams. */
    view,
    clearView: () => setView(null),
    running: () => streamRef.current !== null,
    /** A streamed reply is on its way: speech starts as its first sentence arrives. */
    begin: () => {
      streamRef.current = { tokens: "", fullText: null, finished: 0, sentence: "", replyId: String(Date.now() + 1), blockNumber: null };
      setStarts((n) => n + 1);
      audio.get().startStreamingPlayback();
    },
    /** The turn failed: nothing more streams. */
    drop: () => {
      streamRef.current = null;
      audio.get().resetStreamingState();
    },
    /** The backend's answer to the streamed turn: its block, and the whole reply should the stream stop before its end. */
    settle: (answer: ChatResponse) => {
      const s = streamRef.current;
      if (!s) return;
      s.blockNumber = answer.block_number ?? null;
      s.fullText ??= answer.response ?? s.tokens;
    },
    /**
     * Cuts the reply short where the listener is (to the end of the sentence being spoken for a
     * typed send). With `addMessage`, what was heard stays, its block placed just before `firstNewBlock`.
     */
    interrupt: (typedSend: boolean, addMessage: boolean, firstNewBlock: () => number | undefined) => {
      const s = streamRef.current;
      if (!s || !wispId) return;
      const spoken = heardChars(typedSend);
      streamRef.current = null;
      setView(null);
      void audio.get().stopAudio();
      chatApi.now.cancelStream(wispId, spoken).catch(() => undefined);
      audio.get().resetStreamingState();
      const heard = s.tokens.slice(0, spoken);
      if (addMessage && heard.trim()) {
        const block = firstNewBlock();
        store().addMessage(wispId, {
          id: s.replyId,
          sender: "wisp",
          wispName,
          content: `${cleanReply(heard)}\n\n${INTERRUPTED}`,
          images: imagesIn(heard),
          timestamp: new Date(),
          blockNumber: block !== undefined ? block - 1 : undefined,
        });
      }
    },
  };
}

export type ReplyStream = ReturnType<typeof useReplyStream>;
