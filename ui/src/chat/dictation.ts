import { useEffect, useRef, useState } from "react";
import { createRecognizer, type RecognitionResult, type Recognizer } from "../shell/os/speech";

export const NO_RECOGNIZER = "Speech recognition not supported in this browser";

/**
 * Dictation into a conversation's text box through `rec`: what it hears goes to `onWords`; an
 * error or the end of listening shows as dictation stopped.
 */
export function dictateWith(rec: Recognizer, onWords: (results: RecognitionResult[], index: number) => void, setDictating: (on: boolean) => void) {
  rec.onresult = onWords;
  rec.onerror = (err) => {
    console.error("Speech recognition error:", err);
    setDictating(false);
  };
  rec.onend = () => setDictating(false);
}

/** Starts listening; an engine that refuses is logged and dictation stays off. Whether it started. */
export function startDictating(rec: Recognizer, setDictating: (on: boolean) => void): boolean {
  try {
    rec.start();
    setDictating(true);
    return true;
  } catch (err) {
    console.error("Speech recognition error:", err);
    return false;
  }
}

/**
 * Dictation with a recogniser of its own for each listening: the whole transcript so far replaces
 * the text. The recogniser stops when the screen goes away.
 */
export function useTranscriptDictation(setText: (text: string) => void, setError: (text: string) => void) {
  const [dictating, setDictating] = useState(false);
  const recognizer = useRef<Recognizer | null>(null);
  useEffect(() => () => recognizer.current?.stop(), []);
  const toggleDictation = () => {
    if (dictating) return recognizer.current?.stop();
    const r = createRecognizer();
    if (!r) return setError(NO_RECOGNIZER);
    dictateWith(r, (results) => setText(results.map((x) => x.transcript).join("")), setDictating);
    recognizer.current = r;
    startDictating(r, setDictating);
  };
  return { dictating, toggleDictation };
}
