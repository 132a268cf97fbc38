import { describe, expect, it } from "vitest";
import type { Wisp } from "../shared/records";
import { activityLine, DEFAULT_COLOR, withToolEvent, withTurnTools, type Pipeline, type ToolCall } from "./groupTurns";

const call = (timestamp: number, speakerId: string, extra: Partial<ToolCall> = {}): ToolCall => ({
  action_type: "calculate",
  timestamp,
  speakerId,
  status: "in_progress",
  input: null,
  result: null,
  ...extra,
});

describe("group tool calls", () => {
  it("a shown turn takes its speaker's loose calls and adds the ones it lists that were not heard of", () => {
    const before = [call(1, "a"), call(2, "b"), call(3, "a", { messageId: "old" })];
    const turn = {
      tool_calls: [
        { action_type: "search", timestamp: 1, status: "completed" }, // heard already: not added twice
        { action_type: "search", timestamp: 4, status: "completed", parameters: { q: 1 }, result: "r" },
        { action_type: "bad" }, // no time: not a call
        "junk",
      ],
    };
    expect(withTurnTools(before, turn, "a", "m1")).toEqual([
      call(1, "a", { messageId: "m1" }),
      call(2, "b"),
      call(3, "a", { messageId: "old" }),
      { action_type: "search", timestamp: 4, speakerId: "a", status: "completed", input: { q: 1 }, result: "r", messageId: "m1" },
    ]);
    expect(withTurnTools(before, { tool_calls: "not a list" }, "c", "m2")).toEqual(before);
  });

  it.each([
    { what: "a known call takes the new status and result", event: { timestamp: 1, status: "completed", result: 7 }, want: [call(1, "a", { status: "completed", result: 7 })] },
    { what: "an event without them keeps the old ones", event: { timestamp: 1 }, want: [call(1, "a")] },
    {
      what: "an unknown call is added",
      event: { timestamp: 2, action_type: "search", speaker_id: "b", status: "in_progress", parameters: { q: 1 } },
      want: [call(1, "a"), { action_type: "search", timestamp: 2, speakerId: "b", status: "in_progress", input: { q: 1 }, result: undefined }],
    },
    { what: "an event without a time changes nothing", event: { status: "completed" }, want: [call(1, "a")] },
  ])("tool event: $what", ({ event, want }) => {
    expect(withToolEvent([call(1, "a")], event)).toEqual(want);
  });
});

describe("group activity line", () => {
  const wisps: Record<string, Wisp> = { a: { wisp_id: "a", name: "Ada", favorite_color: "#111" } as Wisp, b: { wisp_id: "b", name: "Bo" } as Wisp };
  const wispOf = (id: string) => wisps[id] ?? null;
  const pipe = (status: Pipeline["status"], name: string): Pipeline => ({ status, turn: null, audioPath: null, name });
  const idle = { stage: "idle" as const };

  it.each([
    { what: "a call still running shows on its own card", calls: [call(1, "a")], stage: idle, active: true, pipes: {}, busy: true, want: null },
    { what: "a finished loose call names its wisp", calls: [call(1, "a", { status: "completed" })], stage: idle, active: false, pipes: {}, busy: false, want: { name: "Ada", color: "#111", text: "processing response" } },
    { what: "a finished loose call while its sound is made", calls: [call(1, "b", { status: "completed" })], stage: { stage: "generating_tts" as const }, active: false, pipes: {}, busy: false, want: { name: "Bo", color: DEFAULT_COLOR, text: "generating audio" } },
    { what: "a turn being asked for", calls: [], stage: idle, active: true, pipes: { a: pipe("processing", "Ada") }, busy: false, want: { text: "processing response" } },
    { what: "a prepared turn's sound", calls: [], stage: idle, active: true, pipes: { b: pipe("generating_tts", "Bo") }, busy: false, want: { name: "Bo", color: DEFAULT_COLOR, text: "generating audio" } },
    { what: "a prepared turn", calls: [], stage: idle, active: true, pipes: { a: pipe("ready", "Ada") }, busy: false, want: { name: "Ada", color: "#111", text: "ready" } },
    { what: "pipelines of a stopped conversation", calls: [], stage: idle, active: false, pipes: { a: pipe("ready", "Ada") }, busy: false, want: null },
    { what: "the stage's speaker", calls: [], stage: { stage: "processing" as const, name: "Ada", id: "a" }, active: true, pipes: { a: pipe("idle", "Ada") }, busy: false, want: { name: "Ada", color: "#111", text: "processing response" } },
    { what: "busy with no one named", calls: [], stage: idle, active: false, pipes: {}, busy: true, want: { text: "processing response" } },
    { what: "nothing under way", calls: [], stage: { stage: "playing" as const }, active: true, pipes: {}, busy: false, want: null },
  ])("$what", ({ calls, stage, active, pipes, busy, want }) => {
    expect(activityLine(calls, stage, active, pipes as Record<string, Pipeline>, busy, wispOf)).toEqual(want);
  });
});
