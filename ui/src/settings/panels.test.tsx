import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { AnchorBackupCard } from "./AnchorBackupCard";
import { ModelModeIndicator } from "./ModelModeIndicator";
import { useModelCatalogStore } from "./modelCatalogStore";
import { MODEL_MODE_EVENT } from "./modelMode";
import { passwordChangeProblem, SecurityCard } from "./SecurityCard";
import { WispModelSettings } from "./WispModelSettings";
import type { Wisp } from "../shared/records";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

beforeEach(() => {
  shell.reset();
  fakeSession({ userId: "u" });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("model catalogue", () => {
  const CATALOGUE = { providers: [{ value: "openai", label: "OpenAI" }], models: { openai: [{ value: "gpt-4o", label: "GPT-4o", description: null }] }, defaults: { openai: "gpt-4o" } };
  beforeEach(() => useModelCatalogStore.setState({ providers: [], models: {}, defaults: {}, isLoading: false, isLoaded: false, error: null }));

  it("two screens opening together load it once, and a loaded catalogue is not asked for again", async () => {
    shell.answer("get_available_models", CATALOGUE);
    const { fetchModels } = useModelCatalogStore.getState();
    await Promise.all([fetchModels(), fetchModels()]);
    await fetchModels();
    expect(shell.calls("get_available_models")).toHaveLength(1);
    const s = useModelCatalogStore.getState();
    expect([s.formatModelName("gpt-4o"), s.getDefaultModel("xai"), s.getModelsForProvider("xai")]).toEqual(["GPT-4o", "", []]);
  });

  it("a failed load keeps the error and the next call tries again", async () => {
    shell.fail("get_available_models", "Backend not ready");
    await useModelCatalogStore.getState().fetchModels();
    expect(useModelCatalogStore.getState()).toMatchObject({ isLoaded: false, error: "Backend not ready" });
    shell.answer("get_available_models", CATALOGUE);
    await useModelCatalogStore.getState().fetchModels();
    expect(useModelCatalogStore.getState()).toMatchObject({ isLoaded: true, error: null });
  });
});

describe("mode badge", () => {
  it.each([
    [{ revolver_mode: true, autonomous_mode: true }, "autonomous"],
    [{ revolver_mode: true, autonomous_mode: false }, "revolver"],
    [{ revolver_mode: false, autonomous_mode: false }, "manual"],
  ])("reads %j as %s, as the panel does", async (flags, mode) => {
    shell.answer("get_model_preferences", { success: true, ...flags });
    render(<ModelModeIndicator wispId="w1" />);
    await waitFor(() => expect(document.querySelector("[data-model-mode]")?.getAttribute("data-model-mode")).toBe(mode));
  });

  it("follows the panel's saves for its own wisp only", async () => {
    shell.answer("get_model_preferences", { success: true });
    render(<ModelModeIndicator wispId="w1" />);
    await waitFor(() => expect(shell.listening(MODEL_MODE_EVENT)).toBe(1));
    act(() => shell.fire(MODEL_MODE_EVENT, { wispId: "w2", modelMode: "revolver" }));
    expect(screen.getByText(/Manual/)).toBeTruthy();
    act(() => shell.fire(MODEL_MODE_EVENT, { wispId: "w1", modelMode: "revolver" }));
    expect(screen.getByText(/Revolver/)).toBeTruthy();
  });
});

describe("anchoring thresholds", () => {
  const PREFS = { individual_auto_anchor: true, individual_anchor_threshold: 10, group_auto_anchor: true, group_anchor_threshold: 5, auto_sync_ipfs_on_anchor: true, auto_sync_ipfs_periodic: true, auto_sync_ipfs_interval: 15 };
  const chainState = { invalidateCache: vi.fn(), loadChainState: vi.fn(async () => null) };

  it.each([
    ["75", { individualAnchorThreshold: 50 }],
    ["abc", { individualAnchorThreshold: 5 }],
    ["10", null],
  ])("%j on leaving the field sends %j", async (typed, sent) => {
    shell.answer("get_block_preferences", PREFS);
    shell.answer("update_block_preferences", (args: Record<string, unknown>) => ({ ...PREFS, individual_anchor_threshold: args.individualAnchorThreshold }));
    render(<AnchorBackupCard wispIds={["w1", "w2"]} chainState={chainState} toast={vi.fn()} />);
    const field = (await screen.findByLabelText("Individual anchor threshold")) as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    if (sent === null) return expect(shell.calls("update_block_preferences")).toEqual([]);
    await waitFor(() => expect(field.value).toBe(String(sent.individualAnchorThreshold)));
    expect(shell.calls("update_block_preferences")).toEqual([{ userId: "u", ...sent }]);
    expect(chainState.loadChainState).toHaveBeenCalledWith("w2", true);
  });

  it("a refused change says so and shows the stored values again", async () => {
    const toast = vi.fn();
    shell.answer("get_block_preferences", PREFS);
    shell.fail("update_block_preferences", "Backend not ready");
    render(<AnchorBackupCard wispIds={[]} chainState={chainState} toast={toast} />);
    fireEvent.click((await screen.findAllByLabelText("Auto-anchor enabled"))[0]);
    await waitFor(() => expect(toast).toHaveBeenCalledWith("Error updating preference: Backend not ready", "error"));
    await waitFor(() => expect((screen.getAllByLabelText("Auto-anchor enabled")[0] as HTMLInputElement).checked).toBe(true));
  });
});

describe("master password change", () => {
  it.each([
    ["old-pass1", "new-pass1", "new-pass2", "New passwords do not match."],
    ["old-pass1", "short", "short", "New password must be at least 8 characters."],
    ["same-pass", "same-pass", "same-pass", "New password must be different from current password."],
    ["old-pass1", "new-pass1", "new-pass1", null],
  ])("%s -> %s / %s: %s", (current, next, confirm, problem) => expect(passwordChangeProblem(current, next, confirm)).toBe(problem));

  it("a changed password empties the fields and the session follows it", async () => {
    shell.answer("change_master_password", { success: true, re_encrypted_count: 3 });
    const onPasswordChanged = vi.fn();
    render(<SecurityCard autoLock={{ enabled: false, minutes: 15, set: vi.fn() }} onPasswordChanged={onPasswordChanged} />);
    fireEvent.change(screen.getByPlaceholderText("Current password"), { target: { value: "old-pass1" } });
    fireEvent.change(screen.getByPlaceholderText("New password (min 8 characters)"), { target: { value: "new-pass1" } });
    fireEvent.change(screen.getByPlaceholderText("Confirm new password"), { target: { value: "new-pass1" } });
    fireEvent.click(screen.getByText("Change Password"));
    await screen.findByText("Password changed successfully. 3 items re-encrypted.");
    expect(onPasswordChanged).toHaveBeenCalledWith("new-pass1");
    expect(shell.calls("change_master_password")).toEqual([{ userId: "u", oldPassword: "old-pass1", newPassword: "new-pass1" }]);
    expect((screen.getByPlaceholderText("Current password") as HTMLInputElement).value).toBe("");
    expect(screen.getByText(/Backups made before the change still open only with the old password/)).toBeTruthy();
  });

  it("what it said goes with a lock, and is not there after the unlock", async () => {
    const store = fakeSession({ userId: "u" });
    shell.answer("change_master_password", { success: true, re_encrypted_count: 3 });
    render(<SecurityCard autoLock={{ enabled: false, minutes: 15, set: vi.fn() }} onPasswordChanged={vi.fn()} />);
    fireEvent.change(screen.getByPlaceholderText("Current password"), { target: { value: "old-pass1" } });
    fireEvent.change(screen.getByPlaceholderText("New password (min 8 characters)"), { target: { value: "new-pass1" } });
    fireEvent.change(screen.getByPlaceholderText("Confirm new password"), { target: { value: "new-pass1" } });
    fireEvent.click(screen.getByText("Change Password"));
    await screen.findByText(/Password changed successfully/);
    act(() => store.setState({ isLocked: true }));
    act(() => store.setState({ isLocked: false }));
    expect(screen.queryByText(/Password changed successfully/)).toBeNull();
  });
});

describe("model settings panel host", () => {
  const CATALOGUE = { providers: [{ value: "openai", label: "OpenAI" }], models: { openai: [{ value: "gpt-4o", label: "GPT-4o", description: null }] }, defaults: { openai: "gpt-4o" } };
  const chainState = { invalidateCache: () => {}, loadChainState: async () => null };
  const ada = { wisp_id: "w1", name: "Ada", ai_model: "gpt-4o" } as Wisp;
  beforeEach(() => useModelCatalogStore.setState({ providers: [], models: {}, defaults: {}, isLoading: false, isLoaded: false, error: null }));

  it.each([
    ["a refused read", () => shell.answer("get_model_preferences", { success: false, error: "Wisp not found" }), "Wisp not found"],
    ["a failed call", () => shell.fail("get_model_preferences", "Backend not ready"), "Backend not ready"],
  ])("%s shows its error over the page, which a click on it or around it puts away", async (_, arrange, text) => {
    arrange();
    const onClose = vi.fn();
    render(<WispModelSettings wisp={ada} chainState={chainState} onClose={onClose} />);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(text);
    fireEvent.click(screen.getByText(text));
    fireEvent.click(alert);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("keeps the expanded provider groups through a close and reopen of the same wisp", async () => {
    shell.answer("get_model_preferences", { success: true, model_locked: false, revolver_mode: true, autonomous_mode: false, revolver_mode_pool: [], autonomous_mode_pool: [] });
    shell.answer("get_configured_api_keys", { providers: ["openai"] });
    shell.answer("get_available_models", CATALOGUE);
    const view = (wisp: Wisp | null) => <WispModelSettings wisp={wisp} chainState={chainState} onClose={() => {}} />;
    const { rerender } = render(view(ada));
    const group = await waitFor(() => {
      const el = document.querySelector('[data-pool-provider="openai"] > div');
      expect(el).toBeTruthy();
      return el as HTMLElement;
    });
    fireEvent.click(group);
    expect(group.textContent).toContain("▼");
    rerender(view(null));
    expect(document.querySelector("[data-pool-provider]")).toBeNull();
    rerender(view(ada));
    await waitFor(() => expect(document.querySelector('[data-pool-provider="openai"] > div')?.textContent).toContain("▼"));
  });
});
