import type { RecognitionResult, Recognizer } from "../shell/os/speech";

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
