import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { ChainStateProvider, useChainStateStore } from "./ChainStateProvider";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const preview = (hash: string) => ({ success: true, active_context: { hash }, short_term_memory: {}, content_hash: hash });
const chain = () => useChainStateStore.getState();

beforeEach(() => {
  shell.reset();
  fakeSession();
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the chain-state cache", () => {
  it("serves a fresh entry without asking, and asks again when forced or after an event", async () => {
    let hash = "a";
    shell.answer("get_context_preview", () => preview(hash));
    const { unmount } = render(<ChainStateProvider>{null}</ChainStateProvider>);
    await chain().loadChainState("w1");
    await chain().loadChainState("w1");
    expect(shell.calls("get_context_preview")).toHaveLength(1);
    const version = chain().cacheVersion;
    await chain().loadChainState("w1", true);
    expect(chain().cacheVersion).toBe(version + 1);
    hash = "b";
    await act(async () => shell.fire("chain-state-event", { event_type: "block_added", wisp_id: "w1", payload: {} }));
    await vi.waitFor(() => expect(chain().getChainState("w1")).toEqual({ active_context: { hash: "b" }, short_term_memory: {} }));
    expect(chain().lastEvent?.event_type).toBe("block_added");
    unmount();
  });

  it("watches a wisp once, keeps it unwatched after a failure, and stops the watches of a user who leaves", async () => {
    shell.fail("start_event_watcher_cmd", "backend down");
    const { unmount } = render(<ChainStateProvider>{null}</ChainStateProvider>);
    await chain().startWatching("w2");
    shell.answer("start_event_watcher_cmd", { success: true });
    shell.answer("stop_event_watcher_cmd", { success: true });
    await chain().startWatching("w2");
    await chain().startWatching("w2");
    expect(shell.calls("start_event_watcher_cmd")).toHaveLength(2);
    unmount();
    await vi.waitFor(() => expect(shell.calls("stop_event_watcher_cmd")).toEqual([{ userId: "alice", wispId: "w2" }]));
  });
});
