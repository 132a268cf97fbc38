import { describe, expect, it } from "vitest";
import { modelDisplayName } from "./modelDisplayName";

describe("modelDisplayName", () => {
  it.each([
    ["a known id", "claude-sonnet-4-5-20250929", "Claude Sonnet 4.5"],
    ["a known id that the gpt rule would spell otherwise", "gpt-4o-mini", "GPT-4o Mini"],
    ["a known id of a local model", "llama3.2-vision:11b", "Llama 3.2 Vision 11B"],
    ["an unknown gpt id: all upper case, dashes kept", "gpt-4-turbo-preview", "GPT-4-TURBO-PREVIEW"],
    ["an unknown claude id with three parts or more", "claude-opus-5-1-20270101", "Claude Opus 5.1"],
    ["an unknown claude id with two parts", "claude-opus-9", "Claude Opus"],
    ["a claude id with a leading version number", "claude-3-opus", "Claude 3"],
    ["an unknown gemini id", "gemini-4.0-ultra-exp", "Gemini 4.0 Ultra Exp"],
    ["any other unknown id", "mistral-large-latest", "mistral-large-latest"],
    ["a prototype key is no model", "constructor", "constructor"],
    ["an empty id", "", ""],
  ])("%s: %s → %s", (_, id, label) => {
    expect(modelDisplayName(id)).toBe(label);
  });
});
