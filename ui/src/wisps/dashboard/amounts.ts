import { formatBch } from "../../shared/amounts";

export interface SweepOutcome {
  sweptSats: number;
  sweptCount: number;
  notes: string[];
}

/**
 * The sweep's result line. It counts the wisps actually swept, not the whole roster (the line
 * said every wisp had been swept even when most had nothing).
 */
export function sweepSummary({ sweptSats, sweptCount, notes }: SweepOutcome): string {
  if (notes.length === 0) return `✓ Swept ${formatBch(sweptSats)} BCH from ${sweptCount} wisps`;
  return `Swept ${formatBch(sweptSats)} BCH. Errors: ${notes.join("; ")}`;
}
