import { render, screen, waitFor } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { LocalModelNote } from "./LocalModelNote";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

beforeEach(() => shell.reset());

it.each([
  ["no server", () => shell.answer("check_ollama_status", { running: false, models: [] }), "Install Ollama from https://ollama.com"],
  ["a failed check", () => shell.fail("check_ollama_status", "refused"), "Install Ollama from https://ollama.com"],
  ["a server without the model", () => shell.answer("check_ollama_status", { running: true, models: ["llama3"] }), 'Get it with "ollama pull deepseek-r1:8b"'],
])("says what a local model lacks: %s", async (_, arrange, text) => {
  arrange();
  render(<LocalModelNote provider="ollama" model="deepseek-r1:8b" />);
  expect((await screen.findByRole("note")).textContent).toContain(text);
});

it.each([
  ["the model is held", "ollama", { running: true, models: ["deepseek-r1:8b"] }],
  ["the model is held as latest", "ollama", { running: true, models: ["deepseek-r1:8b:latest"] }],
  ["a cloud provider", "openai", { running: false, models: [] }],
])("says nothing when %s", async (_, provider, status) => {
  shell.answer("check_ollama_status", status);
  render(<LocalModelNote provider={provider} model="deepseek-r1:8b" />);
  if (provider === "ollama") await waitFor(() => expect(shell.calls("check_ollama_status")).toHaveLength(1));
  await Promise.resolve();
  expect(screen.queryByRole("note")).toBeNull();
  if (provider !== "ollama") expect(shell.calls("check_ollama_status")).toHaveLength(0);
});
