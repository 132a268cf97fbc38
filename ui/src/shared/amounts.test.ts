import { describe, expect, it } from "vitest";
import { formatBch, parseBchAmount } from "./amounts";

describe("amounts", () => {
  it.each([
    ["0.1", 10_000_000],
    ["1", 100_000_000],
    [".00000001", 1],
    [" 0.00012345 ", 12_345],
    ["20999999.99999999", 2_099_999_999_999_999],
    ["0.29", 29_000_000],
    ["1.5 BCH", 150_000_000],
  ])("reads %j as %d sats, exactly", (text, sats) => {
    expect(parseBchAmount(text)).toEqual({ sats });
  });

  it.each([
    ["1e-3", "digits"],
    ["-1", "digits"],
    ["", "digits"],
    [".", "digits"],
    ["0x10", "digits"],
    ["1,5", "digits"],
    ["0.000000001", "8 decimal places"],
    ["abc", "Invalid amount"],
    ["0", "greater than 0"],
    ["0.00000000", "greater than 0"],
    ["21000001", "larger than all"],
  ])("refuses %j with a reason", (text, reason) => {
    const parsed = parseBchAmount(text);
    expect("error" in parsed && parsed.error).toContain(reason);
  });

  it.each([
    [0, "0.00000000"],
    [1, "0.00000001"],
    [12_345, "0.00012345"],
    [150_000_000, "1.50000000"],
    [123_456_789, "1.23456789"],
    [-2500, "-0.00002500"],
  ])("shows %d sats as %s BCH", (sats, shown) => {
    expect(formatBch(sats)).toBe(shown);
  });
});
