import { describe, expect, it } from "vitest";
import { clampThreshold, messagesFor } from "./anchoring";
import { changedFields, mergeKnown, weightSumOk } from "./documents";
import { formatBytes } from "../shared/formatBytes";
import { modelModeOf, selectionFromPool, visibleProviders } from "./modelMode";
import { withoutMark } from "./toast";

describe("anchoring thresholds", () => {
  it.each([
    ["3", 5],
    ["0", 5],
    ["75", 50],
    ["abc", 5],
    ["", 5],
    ["12abc", 12],
    ["-7", 5],
    [" 20", 20],
  ])("%j is sent as %i", (text, sent) => expect(clampThreshold(text)).toBe(sent));

  it("hints half the field's number, rounded half up, or the fallback while blank", () => {
    expect([messagesFor("10", 10), messagesFor("5", 5), messagesFor("", 10), messagesFor("", 5)]).toEqual([5, 3, 5, 3]);
  });
});

describe("model mode", () => {
  it.each([
    [false, false, "manual"],
    [false, true, "revolver"],
    [true, false, "autonomous"],
    [true, true, "autonomous"],
  ] as const)("autonomous %s, revolver %s is %s for the panel and the badge alike", (a, r, mode) => expect(modelModeOf(a, r)).toBe(mode));

  const models = {
    openai: [{ value: "gpt-4o" }, { value: "gpt-4o-mini" }],
    anthropic: [{ value: "claude" }],
    ollama: [{ value: "gpt-4o" }, { value: "llama3.2:3b" }],
    xai: [],
  };

  it("shows configured providers with models, then the local server's", () => {
    expect(visibleProviders(["xai", "anthropic", "openai"], models)).toEqual(["anthropic", "openai", "ollama"]);
    expect(visibleProviders([], { ollama: [] })).toEqual([]);
  });

  it.each([
    { pool: [], ticked: ["openai:gpt-4o", "openai:gpt-4o-mini", "ollama:gpt-4o", "ollama:llama3.2:3b"], when: "an empty pool ticks everything" },
    { pool: ["gpt-4o"], ticked: ["openai:gpt-4o", "ollama:gpt-4o"], when: "a bare value ticks it under every provider" },
    { pool: ["anthropic:claude", "ollama:llama3.2:3b"], ticked: ["ollama:llama3.2:3b"], when: "a provider no longer shown drops out" },
  ])("$when", ({ pool, ticked }) => expect(selectionFromPool(pool, ["openai", "ollama"], models)).toEqual(ticked));
});

describe("settings documents", () => {
  it("sends only what changed", () => {
    expect(changedFields({ a: 1, b: 2, c: true }, { a: 1, b: 3, c: false })).toEqual({ b: 3, c: false });
    expect(changedFields({ a: 1 }, { a: 1 })).toEqual({});
  });

  it("takes from a loaded document only fields of the right kind", () => {
    const loaded = { max: "7", rate: 0.5, flag: 1, extra: 9, bad: Number.NaN } as unknown as Record<string, number | boolean>;
    expect(mergeKnown({ max: 5, rate: 0.1, flag: true, bad: 2 }, loaded)).toEqual({ max: 5, rate: 0.5, flag: true, bad: 2 });
  });

  it.each([
    [0.95, false],
    [1.0, true],
    [1.05, false],
    [0.97, true],
  ])("a weight sum of %f is shown as fine: %s", (sum, ok) => expect(weightSumOk(sum)).toBe(ok));
});

it.each([
  [0, "0 B"],
  [1536, "1.5 KB"],
  [500, "500.0 B"],
  [4 * 1024 * 1024, "4.0 MB"],
])("%i bytes read %s", (bytes, text) => expect(formatBytes(bytes)).toBe(text));

it.each([
  ["✅ Saved", "Saved"],
  ["❌  Failed", "Failed"],
  ["Key ✅ fine", "Key ✅ fine"],
])("the toast shows %j as %j", (message, shown) => expect(withoutMark(message)).toBe(shown));
