/**
 * The text to show for a failure. The shell module already turns every command failure into
 * its error text; anything else (a fault in the page itself) is shown as the engine words it.
 */
export function errorText(err: unknown): string {
  return typeof err === "string" ? err : String(err);
}

/**
 * The message of a failure without the engine's "Error: " prefix: a text as it is, an error's
 * message, anything else as JSON (or as the engine words it when it has no JSON form).
 */
export function errorMessage(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

/** A thrown error's message, or `otherwise` for a failure that is not an error (a command's refusal text). */
export function thrownMessage(err: unknown, otherwise: string): string {
  return err instanceof Error ? err.message : otherwise;
}

/**
 * What to show when a reply could not be spoken, or null when the speech engine skipped it on
 * purpose (the same words twice in a row are spoken once): that is no fault to show.
 */
export function speechFault(err: unknown): string | null {
  const text = errorText(err);
  return text.includes("TTS skipped") ? null : `TTS error: ${text}`;
}

/** The error text a command's answer carries, or "" when it carries none. */
export function answerError(answer: unknown): string {
  return answer && typeof answer === "object" && typeof (answer as { error?: unknown }).error === "string" ? (answer as { error: string }).error : "";
}

/**
 * Speaks through `play`; a failure is logged under `label` and its text handed to `onFault`,
 * unless the speech engine skipped it on purpose. Whether it was spoken.
 */
export async function speakOrTell(play: () => Promise<unknown>, label: string, onFault: (text: string) => void): Promise<boolean> {
  try {
    await play();
    return true;
  } catch (err) {
    console.error(label, err);
    const fault = speechFault(err);
    if (fault) onFault(fault);
    return false;
  }
}
