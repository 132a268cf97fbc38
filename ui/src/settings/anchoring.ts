export const THRESHOLD_MIN = 5;
export const THRESHOLD_MAX = 50;

/**
 * The threshold a field's text stands for: the whole number at its start, 5 when there is none
 * or it is 0, held within 5 to 50.
 */
export function clampThreshold(text: string): number {
  const match = /^\s*[+-]?\d+/.exec(text);
  const value = match ? parseInt(match[0], 10) : 0;
  if (!value) return THRESHOLD_MIN;
  return Math.min(THRESHOLD_MAX, Math.max(THRESHOLD_MIN, value));
}

/** The hint's message count: half the field's number, rounded half up; `empty` when blank. */
export function messagesFor(text: string, empty: number): number {
  const n = text.trim() === "" ? empty : parseInt(text, 10) || 0;
  return Math.floor(n / 2 + 0.5);
}
