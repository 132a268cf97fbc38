import { describe, expect, it } from "vitest";
import { KEPT_UNSWEPT, refusedBeforeSending } from "./spendOutcome";

describe("refusedBeforeSending", () => {
  it.each([
    ["Insufficient balance", true],
    ["Invalid password", true],
    ["Invalid sweep address", true],
    ["Nothing to sweep", true],
    ["Sweeping this wallet needs the owner key: store it in the wallet's security settings", true],
    ["Amount below the dust limit: the network refuses payments below 546 satoshis", true],
    ["wisp_id contains invalid characters (path traversal attempt)", true],
    [`${KEPT_UNSWEPT}Insufficient balance`, true],
    // The answer was lost, or the chain's was: the money may have left.
    [`${KEPT_UNSWEPT}No chain server answered (timed out)`, false],
    ["Sidecar process terminated", false],
    ["Sidecar command 'sweep-wisp-wallet' timed out after 60s", false],
    ["The chain server answered another transaction id", false],
    ["", false],
  ])("%j: %s", (reason, refused) => {
    expect(refusedBeforeSending(reason)).toBe(refused);
  });
});
