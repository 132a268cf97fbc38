import { useCallback, useEffect, useRef, useState } from "react";
import { recognitionClass, type Recognition } from "./speechRecognition";
import { errorMessage } from "./errorText";

export const DICTATION_UNSUPPORTED = "Speech recognition is not supported in this browser. Please use Chrome or Edge.";

interface Hooks {
  /** A final piece of what was said. */
  onFinal: (text: string) => void;
  /** A failure, as the text the user is shown. */
  onError: (message: string) => void;
  /** Dictation has begun (a good moment to clear an old error). */
  onStart?: () => void;
}

/** `earlier` with `said` after it, one space between them. */
export function appendDictated(earlier: string, said: string): string {
  const text = said.trim();
  if (!text) return earlier;
  const before = earlier.replace(/\s+$/, "");
  return before ? `${before} ${text}` : text;
}

const errorCode = (e: unknown) => (e && typeof e === "object" && "error" in e ? String((e as { error: unknown }).error) : String(e));

/**
 * Continuous American-English dictation with interim results; only final results are handed
 * over. One button toggles it; an error or the recogniser's own end stops listening.
 */
export function useDictation(hooks: Hooks) {
  const [listening, setListening] = useState(false);
  const recognition = useRef<Recognition | null>(null);
  const latest = useRef(hooks);
  latest.current = hooks;

  const stop = useCallback(() => {
    const r = recognition.current;
    recognition.current = null;
    setListening(false);
    try {
      r?.stop();
    } catch {
      // already ended
    }
  }, []);

  const start = useCallback(() => {
    const Recognizer = recognitionClass();
    if (!Recognizer) {
      latest.current.onError(DICTATION_UNSUPPORTED);
      return;
    }
    const r = new Recognizer();
    r.continuous = true;
    r.interimResults = true;
    r.lang = "en-US";
    r.onresult = (e) => {
      for (let i = e.resultIndex; i < e.results.length; i++) {
        const result = e.results[i];
        if (result.isFinal && result[0]) latest.current.onFinal(result[0].transcript);
      }
    };
    r.onerror = (e) => {
      console.error("Speech recognition error:", e);
      if (recognition.current !== r) return;
      latest.current.onError(`Speech recognition error: ${errorCode(e)}`);
      stop();
    };
    r.onend = () => {
      if (recognition.current === r) {
        recognition.current = null;
        setListening(false);
      }
    };
    latest.current.onStart?.();
    try {
      r.start();
    } catch (err) {
      console.error("Speech recognition error:", err);
      latest.current.onError(`Speech recognition error: ${errorMessage(err)}`);
      return;
    }
    recognition.current = r;
    setListening(true);
  }, [stop]);

  const toggle = useCallback(() => (recognition.current ? stop() : start()), [start, stop]);

  // A screen that goes away stops listening.
  useEffect(() => () => recognition.current?.stop(), []);

  return { listening, toggle };
}
