import { expect, it } from "vitest";
import { recordingError } from "./recordSample";

const named = (name: string, message: string) => Object.assign(new Error(message), { name });

it.each([
  ["no device, refused as unsatisfiable", named("OverconstrainedError", "Invalid constraint"), "No microphone found. Please connect a microphone."],
  ["no device", named("NotFoundError", "Requested device not found"), "No microphone found. Please connect a microphone."],
  ["access refused", named("NotAllowedError", "denied"), "Microphone access denied. Please allow microphone access."],
  ["another failure", new Error("encoder stopped"), "Recording failed: encoder stopped"],
  ["a thrown text", "odd", "Failed to record audio: odd"],
])("a failed recording is told as the user's problem: %s", (_, err, text) => {
  expect(recordingError(err)).toBe(text);
});
