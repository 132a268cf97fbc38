import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { saveNewAccountKeys } from "./apiKeys";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

beforeEach(() => {
  shell.reset();
  shell.answer("save_api_key", null);
});

const saved = () => shell.calls("save_api_key").map((a) => [a.provider, a.apiKey]);

describe("saving a new account's keys", () => {
  it("goes in the fixed provider order, trims each key and names the pinning token pinata_jwt", async () => {
    await saveNewAccountKeys("u", "pw", { pinata: " eyJ-token ", venice: "v", openai: "o\n", google: "g" });
    expect(saved()).toEqual([
      ["openai", "o"],
      ["google", "g"],
      ["venice", "v"],
      ["pinata_jwt", "eyJ-token"],
    ]);
    expect(shell.calls("save_api_key")[0]).toEqual({ userId: "u", provider: "openai", apiKey: "o", password: "pw" });
  });

  it("skips keys that are blank after trimming, and providers it does not know", async () => {
    await saveNewAccountKeys("u", "pw", { openai: "   ", anthropic: "\t", deepseek: "", other: "x" });
    expect(saved()).toEqual([]);
  });

  it("a failed save is logged and the next key is still saved", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.answer("save_api_key", ({ provider }: Record<string, unknown>) => (provider === "anthropic" ? Promise.reject("disk full") : null));
    await saveNewAccountKeys("u", "pw", { anthropic: "a", nanogpt: "n" });
    expect(saved()).toEqual([
      ["anthropic", "a"],
      ["nanogpt", "n"],
    ]);
    expect(err).toHaveBeenCalledWith("Failed to save anthropic API key:", "disk full");
  });
});
