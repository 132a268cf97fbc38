import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { LocalModelsCard, PULL_PROGRESS_EVENT, useModelPulls } from "./LocalModelsCard";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const toast = vi.fn();
function Card() {
  const pulls = useModelPulls(toast);
  return <LocalModelsCard toast={toast} opened={1} pulls={pulls} />;
}

beforeEach(() => {
  fakeSession({ userId: "u" });
  shell.reset();
  toast.mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  shell.answer("check_local_tts_models", { kokoro_installed: true, update: null });
});

it("shows a pull's progress from its events and lists the models again when it is done", async () => {
  const models = [["a:1b"], ["a:1b", "new:1b"]];
  shell.answer("check_ollama_status", () => ({ running: true, models: models[Math.min(shell.calls("check_ollama_status").length - 1, 1)] }));
  const pull = deferred<boolean>();
  shell.answer("pull_ollama_model", () => pull.promise);
  render(<Card />);
  await screen.findByText("a:1b");
  await waitFor(() => expect(shell.listening(PULL_PROGRESS_EVENT)).toBe(1));
  fireEvent.change(screen.getByPlaceholderText("model:tag"), { target: { value: "  new:1b " } });
  fireEvent.click(screen.getByText("Download"));
  expect(shell.calls("pull_ollama_model")).toEqual([{ modelName: "new:1b" }]);
  await screen.findByText("starting...");
  act(() => shell.fire(PULL_PROGRESS_EVENT, { model: "new:1b", status: "pulling 8eeb", completed: 1536, total: 3072, digest: "" }));
  await screen.findByText("1.5 KB / 3.0 KB");
  expect(screen.getByText("Updating new:1b...")).toBeTruthy();
  act(() => shell.fire(PULL_PROGRESS_EVENT, { model: "new:1b", status: "done", completed: null, total: null }));
  pull.resolve(true);
  await screen.findByText("new:1b");
  expect(screen.queryByText("pulling 8eeb")).toBeNull();
  expect(screen.getByText("Update All Ollama Models")).toBeTruthy();
});

it("a failed pull clears its state and says why", async () => {
  shell.answer("check_ollama_status", { running: true, models: [] });
  shell.fail("pull_ollama_model", "Ollama pull failed: pull model manifest: file does not exist");
  render(<Card />);
  await screen.findByText("No Ollama models installed yet.");
  fireEvent.change(screen.getByPlaceholderText("model:tag"), { target: { value: "nope:1b" } });
  fireEvent.click(screen.getByText("Download"));
  await waitFor(() => expect(toast).toHaveBeenCalledWith("Failed to pull nope:1b: Ollama pull failed: pull model manifest: file does not exist", "error"));
  expect(screen.queryByText("starting...")).toBeNull();
  expect((screen.getByPlaceholderText("model:tag") as HTMLInputElement).disabled).toBe(false);
});

it("Update All goes on past a model that fails", async () => {
  shell.answer("check_ollama_status", { running: true, models: ["a", "b", "c"] });
  shell.answer("pull_ollama_model", ({ modelName }: Record<string, unknown>) => (modelName === "b" ? Promise.reject("refused") : true));
  render(<Card />);
  await screen.findByText("c");
  fireEvent.click(screen.getByText("Update All Ollama Models"));
  await waitFor(() => expect(shell.calls("pull_ollama_model").map((c) => c.modelName)).toEqual(["a", "b", "c"]));
  expect(toast).not.toHaveBeenCalled();
});

it.each([
  ["a stopped server", () => shell.answer("check_ollama_status", { running: false, models: [] })],
  ["a failed check", () => shell.fail("check_ollama_status", "connection refused")],
])("%s leaves the last list and says the server is down, with what to install", async (_, arrange) => {
  arrange();
  render(<Card />);
  await screen.findByText("No Ollama models installed yet.");
  expect((await screen.findByRole("note")).textContent).toContain("Install Ollama from https://ollama.com");
});

it("a running server is not said to be missing", async () => {
  shell.answer("check_ollama_status", { running: true, models: [] });
  render(<Card />);
  await screen.findByText("No Ollama models installed yet.");
  await waitFor(() => expect(shell.calls("check_ollama_status").length).toBeGreaterThan(0));
  expect(screen.queryByRole("note")).toBeNull();
});

describe("re-downloading the voice models", () => {
  it.each([
    [{ success: true, updated: ["Kokoro TTS 82M", "Whisper STT"], errors: [] }, "Updated: Kokoro TTS 82M, Whisper STT", true],
    [{ success: true, updated: [], errors: [] }, "Updated: already up to date", true],
    [{ success: false, updated: [], errors: ["Whisper STT: offline", "Sentence Transformers: disk full"] }, "Errors: Whisper STT: offline; Sentence Transformers: disk full", false],
  ])("answer %o shows what was done and checks the models again", async (answer, message, good) => {
    shell.answer("check_ollama_status", { running: false, models: [] });
    const done = deferred<unknown>();
    shell.answer("update_local_tts_models", () => done.promise);
    render(<Card />);
    await screen.findByText("Kokoro TTS 82M");
    fireEvent.click(screen.getByText("Re-download Voice Models"));
    const busy = screen.getByText("Re-downloading...").closest("button") as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    fireEvent.click(busy);
    await act(async () => done.resolve(answer));
    const shown = await screen.findByText(message);
    expect(shown.className.includes("accent-danger")).toBe(!good);
    expect(shell.calls("update_local_tts_models")).toEqual([{ userId: "u" }]);
    expect(shell.calls("check_local_tts_models")).toHaveLength(2);
    expect(screen.getByText("Re-download Voice Models")).toBeTruthy();
  });

  it("a failed call says why", async () => {
    shell.answer("check_ollama_status", { running: false, models: [] });
    shell.fail("update_local_tts_models", "Request timed out");
    render(<Card />);
    fireEvent.click(await screen.findByText("Re-download Voice Models"));
    await screen.findByText("Failed: Request timed out");
  });
});
