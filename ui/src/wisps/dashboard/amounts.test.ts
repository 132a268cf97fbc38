import { describe, expect, it } from "vitest";
import { sweepSummary } from "./amounts";

describe("sweepSummary", () => {
  it("counts the swept wisps and reports partial failures", () => {
    expect(sweepSummary({ sweptSats: 150_000_000, sweptCount: 2, notes: [] })).toBe("✓ Swept 1.50000000 BCH from 2 wisps");
    expect(sweepSummary({ sweptSats: 1000, sweptCount: 1, notes: ["Bea: no", "Cy: down"] })).toBe("Swept 0.00001000 BCH. Errors: Bea: no; Cy: down");
  });

  it("never calls a sweep whose outcome is unknown swept or failed", () => {
    expect(sweepSummary({ sweptSats: 0, sweptCount: 0, notes: [], unknown: 2 })).toBe("Swept 0.00000000 BCH from 0 wisps. The outcome of 2 sweeps is unknown: see below.");
  });
});
