import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../test/fakeShell";
import { fakeSession, SIGNED_OUT } from "../test/fakePorts";
import { defineApi, useHasCredentials } from "./api";

vi.mock("./native", async () => (await import("../test/fakeShell")).fakeNative);

const api = defineApi((call) => ({
  blocks: (wispId: string, limit?: number) => call.signed("get_wisp_blocks", { wispId, limit }),
  skills: (wispId: string) => call.user("get_wisp_skills", { wispId }),
  relationships: (wispId: string) => call.optionallySigned("get_wisp_relationships", { wispId }),
  firstRun: () => call.plain("check_first_run"),
  timedCheck: (wispId: string) => call.user("check_sessions", { wispId }, { limitMs: 1000 }),
}));

beforeEach(() => {
  shell.reset();
  shell.answer("get_wisp_blocks", { success: true });
  shell.answer("get_wisp_skills", { success: true });
  shell.answer("check_first_run", { first_run: false });
  shell.answer("get_wisp_relationships", { success: true });
});
afterEach(() => vi.useRealTimers());

describe("a feature's calls", () => {
  it("fill in the credentials the command takes, and only those", async () => {
    fakeSession();
    await api.now.blocks("w1", 20);
    await api.now.skills("w1");
    await api.now.firstRun();
    expect(shell.calls("get_wisp_blocks")).toEqual([{ userId: "alice", password: "pw", wispId: "w1", limit: 20 }]);
    expect(shell.calls("get_wisp_skills")).toEqual([{ userId: "alice", wispId: "w1" }]);
    expect(shell.calls("check_first_run")).toEqual([{}]);
  });

  it.each([
    ["with the password when one is held", "pw", { userId: "alice", wispId: "w1", password: "pw" }],
    ["without it when none is held", null, { userId: "alice", wispId: "w1" }],
    ["without it when it is empty", "", { userId: "alice", wispId: "w1" }],
  ])("send a read that shows more once unlocked %s", async (_, password, sent) => {
    fakeSession({ password });
    await api.now.relationships("w1");
    expect(shell.calls("get_wisp_relationships")).toEqual([sent]);
  });

  it("are checked at compile time for the credentials a command takes", () => {
    defineApi((call) => [
      // @ts-expect-error a command that takes no password is not signed
      () => call.signed("get_wisp_skills", { wispId: "w" }),
      // @ts-expect-error a command that needs the password does not go without it
      () => call.optionallySigned("get_wisp_blocks", { wispId: "w" }),
      // @ts-expect-error a command that takes no user id
      () => call.user("check_first_run", {}),
      // @ts-expect-error the credentials are not given by hand
      () => call.signed("get_wisp_blocks", { wispId: "w", password: "p" }),
    ]);
  });

  it("go out at once, before the caller's next line, as a direct invoke does", () => {
    fakeSession();
    void api.now.blocks("w1");
    expect(shell.calls("get_wisp_blocks")).toEqual([{ userId: "alice", password: "pw", wispId: "w1" }]);
  });

  it("read the credentials when they run, not when the feature was built", async () => {
    const store = fakeSession();
    store.setState({ userId: "bob", password: "new" });
    await api.now.blocks("w1");
    expect(shell.calls("get_wisp_blocks")[0]).toMatchObject({ userId: "bob", password: "new" });
  });

  it.each([
    ["signed out", SIGNED_OUT, "blocks"],
    ["without the password", { password: null }, "blocks"],
    ["signed out, a call that takes only the user id", SIGNED_OUT, "skills"],
  ] as const)("refuse with \"Not signed in\" %s, without reaching the backend", async (_, user, which) => {
    fakeSession(user);
    await expect(api.now[which]("w1")).rejects.toBe("Not signed in");
    expect(shell.calls("get_wisp_blocks")).toEqual([]);
    expect(shell.calls("get_wisp_skills")).toEqual([]);
  });

  it("give up after the limit a call names", async () => {
    vi.useFakeTimers();
    fakeSession();
    shell.answer("check_sessions", () => new Promise(() => {}));
    const pending = api.now.timedCheck("w1");
    const seen = expect(pending).rejects.toBe("check_sessions timed out after 1s");
    await vi.advanceTimersByTimeAsync(1000);
    await seen;
  });
});

describe("the hook", () => {
  it("renews the calls when the user or the password changes, and only then", () => {
    const store = fakeSession();
    const { result, rerender } = renderHook(() => ({ calls: api.use(), ready: useHasCredentials() }));
    const first = result.current.calls;
    rerender();
    expect(result.current.calls).toBe(first);
    expect(result.current.ready).toBe(true);
    act(() => store.setState({ password: null }));
    expect(result.current.calls).not.toBe(first);
    expect(result.current.ready).toBe(false);
  });
});
