/** The document in a reading answer: only an object with `success` true and a `config` counts. */
export function configOf<T extends object>(answer: unknown): Partial<T> | null {
  if (typeof answer !== "object" || answer === null) return null;
  const a = answer as { success?: unknown; config?: unknown };
  if (a.success !== true || typeof a.config !== "object" || a.config === null) return null;
  return a.config as Partial<T>;
}

/** The fields of `pending` that differ from `saved`: the partial document a change sends. */
export function changedFields<T extends Record<string, unknown>>(saved: T, pending: T): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(pending) as (keyof T)[]) if (pending[key] !== saved[key]) out[key] = pending[key];
  return out;
}

/** The weight sum's colour: close enough to 1 reads as success. */
export function weightSumOk(sum: number): boolean {
  return Math.abs(sum - 1) < 0.05;
}

/** `defaults` with each field the loaded document holds in the same type. */
export function mergeKnown<T extends Record<string, number | boolean>>(defaults: T, loaded: Partial<T>): T {
  const out = { ...defaults };
  for (const key of Object.keys(defaults) as (keyof T)[]) {
    const value = loaded[key];
    if (typeof value === typeof defaults[key] && (typeof value !== "number" || Number.isFinite(value))) out[key] = value as T[keyof T];
  }
  return out;
}
