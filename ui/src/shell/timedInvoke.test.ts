import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, shell } from "../test/fakeShell";
import { timedInvoke } from "./timedInvoke";

vi.mock("./native", async () => (await import("../test/fakeShell")).fakeNative);

beforeEach(() => {
  shell.reset();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("timedInvoke", () => {
  it("answers as the command does within the limit", async () => {
    shell.answer("check_sessions", { has_session: true });
    await expect(timedInvoke("check_sessions", { userId: "u", wispId: "w1" })).resolves.toEqual({ has_session: true });
    shell.fail("check_sessions", "backend gone");
    await expect(timedInvoke("check_sessions", { userId: "u", wispId: "w1" })).rejects.toBe("backend gone");
  });

  it.each([
    [undefined, 15_000, "anchor_session timed out after 15s"],
    [3_000, 3_000, "anchor_session timed out after 3s"],
  ])("with limit %s gives up after %i ms", async (limit, waits, text) => {
    const never = deferred();
    shell.answer("anchor_session", () => never.promise);
    const call = timedInvoke("anchor_session", { userId: "u", wispId: "w1", password: "p" }, limit);
    const outcome = vi.fn();
    call.then(outcome, outcome);
    await vi.advanceTimersByTimeAsync(waits - 1);
    expect(outcome).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toHaveBeenCalledWith(text);
    // A late answer changes nothing.
    never.resolve({ success: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome).toHaveBeenCalledTimes(1);
  });
});
