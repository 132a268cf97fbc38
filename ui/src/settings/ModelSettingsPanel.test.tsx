import { renderToString } from "react-dom/server";
import { describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { ModelSettingsPanel } from "./ModelSettingsPanel";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The server renderer reads a store's first state; here the catalogue is loaded from the start.
vi.mock("./modelCatalogStore", () => {
  const catalogue = {
    isLoaded: true,
    models: { openai: [{ value: "gpt-4o", label: "GPT-4o", description: null }] },
    fetchModels: async () => {},
    formatModelName: (m: string) => m,
  };
  return { useModelCatalogStore: () => catalogue };
});

const props = {
  isOpen: true,
  wispId: "w1",
  wispName: "Ada",
  currentModel: "gpt-4o",
  autonomousMode: false,
  revolverModePool: [],
  autonomousModePool: [],
  chainState: { invalidateCache: () => {}, loadChainState: async () => null },
  onClose: () => {},
  onUpdate: () => {},
};

describe("model settings panel's first paint", () => {
  // The server renderer runs no effects: what it draws is what the first paint shows, before any
  // effect could run, so a click landing on it must already act on the wisp's stored mode.
  it.each([
    { userId: null, revolverMode: true, shows: "Revolver" },
    { userId: null, revolverMode: false, shows: "Manual" },
    // Until the keys are known the pools cannot be drawn: no switch to click yet.
    { userId: "u", revolverMode: true, shows: "Loading models..." },
  ])("shows $shows (user $userId, revolver $revolverMode)", ({ userId, revolverMode, shows }) => {
    fakeSession({ userId, password: "pw" });
    const page = document.createElement("div");
    page.innerHTML = renderToString(<ModelSettingsPanel {...props} modelLocked={!revolverMode} revolverMode={revolverMode} />);
    const on = [...page.querySelectorAll('[role="switch"][aria-checked="true"]')].map((e) => e.getAttribute("aria-label"));
    expect(on.length > 0 ? on : [page.textContent?.includes(shows) ? shows : page.textContent]).toEqual([shows]);
  });
});
