import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../../shared/records";
import { fakeRoster, fakeSession, SIGNED_OUT } from "../../test/fakePorts";
import { deferred, shell } from "../../test/fakeShell";
import { EXIT_IDLE, useExitStore } from "./exitStore";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const wisp = (n: number) => ({ wisp_id: `w${n}`, name: `Wisp ${n}` }) as Wisp;
const FIVE = [1, 2, 3, 4, 5].map(wisp);

const exit = () => useExitStore.getState();
const checked = () => shell.calls("check_sessions").map((a) => a.wispId);
const exits = () => shell.calls("force_exit").length;

/** `check_sessions` answers has_session true for the listed wisps only. */
const sessionsOn = (...wispIds: string[]) =>
  shell.answer("check_sessions", ({ wispId }: Record<string, unknown>) => ({ has_session: wispIds.includes(wispId as string) }));

let signedIn: ReturnType<typeof fakeSession>;
let loaded: ReturnType<typeof fakeRoster>;
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  shell.reset();
  useExitStore.setState(EXIT_IDLE);
  signedIn = fakeSession();
  loaded = fakeRoster(FIVE);
  shell.answer("force_exit", null);
  shell.answer("anchor_session", { success: true });
  shell.answer("discard_session", { success: true });
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the exit decision", () => {
  const ALL = ["w1", "w2", "w3", "w4", "w5"];
  it.each([
    { when: "nobody is signed in", setUp: () => signedIn.setState(SIGNED_OUT), roster: FIVE, open: ALL, checks: [] },
    { when: "the session is locked, even with open sessions", setUp: () => signedIn.setState({ isLocked: true }), roster: FIVE, open: ALL, checks: [] },
    { when: "the roster is empty", setUp: () => {}, roster: [], open: ALL, checks: [] },
    { when: "no wisp has a session", setUp: () => {}, roster: FIVE.slice(0, 3), open: [], checks: ["w1", "w2", "w3"] },
  ])("exits at once when $when", async ({ setUp, roster, open, checks }) => {
    sessionsOn(...open);
    loaded.setState({ roster });
    setUp();
    await exit().requestExit();
    expect(checked()).toEqual(checks);
    expect(exits()).toBe(1);
    expect(exit().dialogOpen).toBe(false);
  });

  it("the third of five has a session: three are asked, in order, and the dialog opens", async () => {
    sessionsOn("w3", "w5");
    await exit().requestExit();
    expect(shell.calls("check_sessions")).toEqual([1, 2, 3].map((n) => ({ userId: "alice", wispId: `w${n}` })));
    expect(exit().dialogOpen).toBe(true);
    expect(exits()).toBe(0);
  });

  it("a failed check counts as nothing to save, is logged, and the next wisp is asked", async () => {
    shell.answer("check_sessions", ({ wispId }: Record<string, unknown>) =>
      wispId === "w1" ? Promise.reject("backend busy") : { has_session: wispId === "w2" },
    );
    await exit().requestExit();
    expect(error).toHaveBeenCalledWith("Failed to check sessions for wisp:", "w1", "backend busy");
    expect(checked()).toEqual(["w1", "w2"]);
    expect(exit().dialogOpen).toBe(true);
  });

  it.each([
    ["fail", () => shell.fail("check_sessions", "down")],
    ["answer garbage", () => shell.answer("check_sessions", "yes")],
  ])("checks that all %s let the app exit without asking", async (_, answer) => {
    answer();
    await exit().requestExit();
    expect(checked()).toHaveLength(5);
    expect(exits()).toBe(1);
    expect(exit().dialogOpen).toBe(false);
  });

  it("a failure of force_exit is ignored", async () => {
    signedIn.setState(SIGNED_OUT);
    shell.fail("force_exit", "no");
    await expect(exit().requestExit()).resolves.toBeUndefined();
  });

  it("signed out while the checks ran: nobody is asked, the app exits", async () => {
    const check = deferred();
    shell.answer("check_sessions", () => check.promise);
    loaded.setState({ roster: [wisp(1)] });
    const deciding = exit().requestExit();
    signedIn.setState(SIGNED_OUT);
    check.resolve({ has_session: true });
    await deciding;
    expect(exit().dialogOpen).toBe(false);
    expect(exits()).toBe(1);
  });

  it("Cancel, then quit again: the wisps are checked again and the dialog opens again", async () => {
    sessionsOn("w2");
    await exit().requestExit();
    exit().cancel();
    expect(exit().dialogOpen).toBe(false);
    await exit().requestExit();
    expect(checked()).toEqual(["w1", "w2", "w1", "w2"]);
    expect(exit().dialogOpen).toBe(true);
    expect(exits()).toBe(0);
  });

  it("a second quit while the dialog is open leaves the one dialog open", async () => {
    sessionsOn("w1");
    await exit().requestExit();
    await exit().requestExit();
    expect(exit().dialogOpen).toBe(true);
    expect(checked()).toEqual(["w1", "w1"]);
  });
});

describe("Anchor", () => {
  beforeEach(async () => {
    sessionsOn("w3");
    await exit().requestExit();
  });

  it("anchors every wisp of the roster at once, then exits", async () => {
    const calls = FIVE.map(() => deferred());
    let n = 0;
    shell.answer("anchor_session", () => calls[n++].promise);
    const anchoring = exit().anchorAll();
    expect(exit().busy).toBe("anchor");
    // All five were started before any answered.
    await vi.waitFor(() => expect(shell.calls("anchor_session")).toHaveLength(5));
    expect(shell.calls("anchor_session")).toEqual(FIVE.map((w) => ({ userId: "alice", wispId: w.wisp_id, password: "pw" })));
    calls.forEach((c) => c.resolve({ success: true }));
    await anchoring;
    expect(exits()).toBe(1);
    expect(exit()).toMatchObject(EXIT_IDLE);
  });

  it("a quit while anchoring runs does not cut the anchoring short", async () => {
    const never = deferred();
    shell.answer("anchor_session", () => never.promise);
    void exit().anchorAll();
    await exit().requestExit();
    expect(checked()).toEqual(["w1", "w2", "w3"]);
    expect(exits()).toBe(0);
  });

  it("some wisps not saved: the user is told which and why, and the app stays until the user decides", async () => {
    sessionsOn("w2", "w3", "w4", "w5");
    shell.answer("anchor_session", ({ wispId }: Record<string, unknown>) => {
      if (wispId === "w2") return Promise.reject("Please wait 1200 ms before retrying this action");
      if (wispId === "w4") return { success: false, error: "Session chain is corrupted" };
      if (wispId === "w5") return { success: false };
      return { success: true };
    });
    await exit().anchorAll();
    expect(exits()).toBe(0);
    expect(exit()).toMatchObject({ dialogOpen: true, busy: null });
    expect(exit().failures).toEqual([
      { wispId: "w2", name: "Wisp 2", error: "Please wait 1200 ms before retrying this action" },
      { wispId: "w4", name: "Wisp 4", error: "Session chain is corrupted" },
      { wispId: "w5", name: "Wisp 5", error: "the session was not saved" },
    ]);
    expect(warn).toHaveBeenCalledWith("Failed to anchor Wisp 2:", "Please wait 1200 ms before retrying this action");

    exit().cancel();
    expect(exit()).toMatchObject(EXIT_IDLE);
    expect(exits()).toBe(0);
  });

  it("wisps that had nothing to anchor are no loss: the app exits", async () => {
    shell.answer("anchor_session", ({ wispId }: Record<string, unknown>) =>
      wispId === "w3" ? { success: true } : { success: false, error: "No session blocks to anchor" },
    );
    sessionsOn();  // after anchoring, no wisp holds a session any more
    await exit().anchorAll();
    expect(exit().failures ?? []).toEqual([]);
    expect(exits()).toBe(1);
  });

  it("'Exit anyway' after a failure exits", async () => {
    shell.fail("anchor_session", "disk full");  // w3 still holds its session
    await exit().anchorAll();
    await exit().exitAnyway();
    expect(exits()).toBe(1);
  });

  it("an anchor call that never answers is given up after 15 s, and the user is told", async () => {
    vi.useFakeTimers();
    const never = deferred();
    sessionsOn("w3", "w4");
    shell.answer("anchor_session", ({ wispId }: Record<string, unknown>) => (wispId === "w4" ? never.promise : { success: true }));
    const anchoring = exit().anchorAll();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(exit().busy).toBe("anchor");
    await vi.advanceTimersByTimeAsync(1);
    await anchoring;
    expect(exit().failures).toEqual([{ wispId: "w4", name: "Wisp 4", error: "anchor_session timed out after 15s" }]);
    expect(exits()).toBe(0);
  });

  it("a failed force_exit after anchoring is logged", async () => {
    shell.fail("force_exit", "refused");
    await exit().anchorAll();
    expect(error).toHaveBeenCalledWith("force_exit failed:", "refused");
  });
});

describe("Discard", () => {
  beforeEach(async () => {
    sessionsOn("w1");
    await exit().requestExit();
  });

  it("discards every wisp's session, then exits", async () => {
    await exit().discardAll();
    expect(shell.calls("discard_session").map((a) => a.wispId)).toEqual(["w1", "w2", "w3", "w4", "w5"]);
    expect(exits()).toBe(1);
  });

  it("failures and a call that never answers do not hold the exit past 15 s", async () => {
    vi.useFakeTimers();
    const never = deferred();
    shell.answer("discard_session", ({ wispId }: Record<string, unknown>) =>
      wispId === "w1" ? never.promise : wispId === "w2" ? Promise.reject("gone") : { success: true },
    );
    const discarding = exit().discardAll();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(exits()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await discarding;
    expect(exits()).toBe(1);
    expect(warn).toHaveBeenCalledWith("Failed to discard Wisp 1:", "discard_session timed out after 15s");
    expect(warn).toHaveBeenCalledWith("Failed to discard Wisp 2:", "gone");
  });
});
