import { describe, expect, it } from "vitest";
import { answerError, speechFault } from "./errorText";

describe("failure texts", () => {
  it.each([
    { err: "engine down", want: "TTS error: engine down" },
    { err: new Error("no voice"), want: "TTS error: Error: no voice" },
    // The same words twice in a row are spoken once: the skip is no fault.
    { err: "TTS skipped: duplicate text", want: null },
  ])("a failed sound ($err) shows as $want", ({ err, want }) => {
    expect(speechFault(err)).toBe(want);
  });

  it.each([
    { answer: { success: false, error: "refused" }, want: "refused" },
    { answer: { success: false, error: 42 }, want: "" },
    { answer: { success: false }, want: "" },
    { answer: null, want: "" },
    { answer: "refused", want: "" },
  ])("an answer's error: $answer", ({ answer, want }) => {
    expect(answerError(answer)).toBe(want);
  });
});
