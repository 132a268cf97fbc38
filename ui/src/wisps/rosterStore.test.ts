import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, shell } from "../test/fakeShell";
import { readModelChange, useRosterStore } from "./rosterStore";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const wisp = (wisp_id: string, ai_provider: string, ai_model: string) => ({
  wisp_id,
  name: wisp_id,
  ai_provider,
  ai_model,
  genesis_prompt: "",
  favorite_color: "",
  created_at: "",
  status: "active",
});

const roster = () => useRosterStore.getState().roster;

beforeEach(() => {
  shell.reset();
  useRosterStore.setState({ roster: [], rosterLoading: false, rosterError: null });
});

describe("model changes", () => {
  beforeEach(() => useRosterStore.setState({ roster: [wisp("w1", "openai", "gpt-5"), wisp("w2", "openai", "gpt-5")] }));

  it.each([
    { when: "with a provider", change: { wispId: "w1", newModel: "claude-x", newProvider: "anthropic" }, w1: ["anthropic", "claude-x"] },
    { when: "without a provider", change: { wispId: "w1", newModel: "gpt-5-mini" }, w1: ["openai", "gpt-5-mini"] },
    { when: "for an unknown wisp", change: { wispId: "w9", newModel: "x" }, w1: ["openai", "gpt-5"] },
  ])("$when", ({ change, w1 }) => {
    useRosterStore.getState().applyModelChange(change);
    expect(roster().map((w) => [w.ai_provider, w.ai_model])).toEqual([w1, ["openai", "gpt-5"]]);
  });

  it.each([
    ["no payload", null],
    ["a text", "w1"],
    ["no model", { wispId: "w1" }],
    ["a numeric wisp id", { wispId: 1, newModel: "m" }],
    ["a provider that is not text", { wispId: "w1", newModel: "m", newProvider: 5 }],
  ])("a payload with %s is not a model change", (_, payload) => {
    expect(readModelChange(payload)).toBeNull();
  });

  it("a null provider counts as none", () => {
    expect(readModelChange({ wispId: "w1", newModel: "m", newProvider: null })).toEqual({ wispId: "w1", newModel: "m" });
  });
});

describe("loading", () => {
  it("an answer that is not a list is a failed load", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    shell.answer("list_wisps", { success: false });
    await useRosterStore.getState().loadRoster("alice", "pw");
    expect(useRosterStore.getState()).toMatchObject({ rosterLoading: false, roster: [] });
    expect(String(useRosterStore.getState().rosterError)).toContain("instead of a list");
  });

  it("a slow load for an earlier user does not replace the newer roster", async () => {
    const slow = deferred();
    shell.answer("list_wisps", ({ userId }: Record<string, unknown>) => (userId === "alice" ? slow.promise : [wisp("b1", "o", "m")]));
    const first = useRosterStore.getState().loadRoster("alice", "pw");
    await useRosterStore.getState().loadRoster("bob", "pw");
    slow.resolve([wisp("a1", "o", "m")]);
    await first;
    expect(roster().map((w) => w.wisp_id)).toEqual(["b1"]);
    expect(useRosterStore.getState().rosterLoading).toBe(false);
  });
});
