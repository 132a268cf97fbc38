import { fireEvent, render, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { ApiKeysCard } from "./ApiKeysCard";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const toast = vi.fn();
const row = (id: string) => document.querySelector(`[data-provider="${id}"]`) as HTMLElement;
const field = (id: string) => row(id).querySelector("input") as HTMLInputElement;
const button = (id: string, name: string) => [...row(id).querySelectorAll("button")].find((b) => b.textContent === name) as HTMLButtonElement;

async function renderCard(configured: string[]) {
  shell.answer("get_configured_api_keys", { providers: configured });
  render(<ApiKeysCard toast={toast} />);
  if (configured.length) await waitFor(() => expect(row(configured[0]).textContent).toContain("✓"));
}

beforeEach(() => {
  fakeSession({ userId: "u" });
  shell.reset();
  toast.mockClear();
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("testing a key", () => {
  it.each([
    { typed: "", sent: { apiKey: "__SAVED__", password: "pw" }, when: "an empty field on a configured provider tests the stored key" },
    { typed: "   ", sent: { apiKey: "__SAVED__", password: "pw" }, when: "white space alone is no key: the stored one is tested" },
    { typed: "sk-new", sent: { apiKey: "sk-new" }, when: "a typed key is sent without the password" },
  ])("$when", async ({ typed, sent }) => {
    shell.answer("validate_api_key", { valid: true, message: "✅ Looks valid" });
    await renderCard(["openai"]);
    fireEvent.change(field("openai"), { target: { value: typed } });
    fireEvent.click(button("openai", "Test"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith("OpenAI: ✅ Looks valid", "success"));
    expect(shell.calls("validate_api_key")).toEqual([{ userId: "u", provider: "openai", ...sent }]);
    expect(row("openai").textContent).toContain("Valid");
  });

  it("refuses an empty field on a provider without a stored key, sending nothing", async () => {
    await renderCard([]);
    fireEvent.change(field("anthropic"), { target: { value: "  " } });
    fireEvent.click(button("anthropic", "Test"));
    expect(toast).toHaveBeenCalledWith("Please enter an API key to validate", "error");
    expect(shell.calls("validate_api_key")).toEqual([]);
  });
});

describe("saving a key", () => {
  it("sends the key as typed, empties the field and marks the provider", async () => {
    shell.answer("save_api_key", { success: true, error: null });
    await renderCard([]);
    fireEvent.change(field("google"), { target: { value: " AIzaKey " } });
    fireEvent.click(button("google", "Save"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith("Google AI (Gemini) API key saved successfully"));
    expect(shell.calls("save_api_key")).toEqual([{ userId: "u", provider: "google", apiKey: " AIzaKey ", password: "pw" }]);
    expect(field("google").value).toBe("");
    expect(row("google").textContent).toContain("✓");
  });

  it.each([
    { answer: { success: false, error: "Invalid provider id" }, text: "Failed to save API key: Invalid provider id" },
    { fail: "Please wait 400 ms before retrying this action", text: "Error saving API key: Please wait 400 ms before retrying this action" },
  ])("a refusal keeps the typed key: $text", async ({ answer, fail, text }) => {
    if (fail) shell.fail("save_api_key", fail);
    else shell.answer("save_api_key", answer);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await renderCard([]);
    fireEvent.change(field("openai"), { target: { value: "sk-x" } });
    fireEvent.click(button("openai", "Save"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith(text, "error"));
    expect(field("openai").value).toBe("sk-x");
    expect(row("openai").textContent).not.toContain("✓");
  });
});

it("deleting asks first and then forgets the provider's mark", async () => {
  shell.answer("delete_api_key", { success: true });
  const confirm = vi.fn().mockReturnValueOnce(false).mockReturnValueOnce(true);
  vi.stubGlobal("confirm", confirm);
  await renderCard(["openai"]);
  fireEvent.click(button("openai", "Delete"));
  expect(shell.calls("delete_api_key")).toEqual([]);
  fireEvent.click(button("openai", "Delete"));
  await waitFor(() => expect(toast).toHaveBeenCalledWith("OpenAI API key deleted"));
  expect(row("openai").textContent).not.toContain("✓");
  expect(confirm).toHaveBeenCalledWith("Are you sure you want to delete the OpenAI API key?");
  vi.unstubAllGlobals();
});
