import { describe, expect, it, vi } from "vitest";
import { answerError, speakOrTell, speechFault } from "./errorText";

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

  it.each([
    { what: "spoken", play: () => Promise.resolve(), spoken: true, told: [] },
    { what: "failed", play: () => Promise.reject("engine down"), spoken: false, told: ["TTS error: engine down"] },
    { what: "skipped", play: () => Promise.reject("TTS skipped"), spoken: false, told: [] },
  ])("speech $what: whether it was spoken, and what is told", async ({ play, spoken, told }) => {
    const onFault = vi.fn();
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await speakOrTell(play, "TTS error:", onFault)).toBe(spoken);
    expect(onFault.mock.calls.map(([text]) => text)).toEqual(told);
    vi.restoreAllMocks();
  });
});
