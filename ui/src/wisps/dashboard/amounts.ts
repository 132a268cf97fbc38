import { formatBch } from "../../shared/amounts";

export interface SweepOutcome {
  sweptSats: number;
  sweptCount: number;
  notes: string[];
  /** Sweeps whose answer was lost: neither swept nor failed. */
  unknown?: number;
}

/**
 * The sweep's result line. It counts the wisps actually swept, not the whole roster (the line
 * said every wisp had been swept even when most had nothing).
 */
export function sweepSummary({ sweptSats, sweptCount, notes, unknown = 0 }: SweepOutcome): string {
  const open = unknown > 0 ? ` The outcome of ${unknown} sweep${unknown === 1 ? " is" : "s is"} unknown: see below.` : "";
  if (notes.length === 0 && unknown === 0) return `✓ Swept ${formatBch(sweptSats)} BCH from ${sweptCount} wisps`;
  if (notes.length === 0) return `Swept ${formatBch(sweptSats)} BCH from ${sweptCount} wisps.${open}`;
  return `Swept ${formatBch(sweptSats)} BCH. Errors: ${notes.join("; ")}${open ? `.${open}` : ""}`;
}
