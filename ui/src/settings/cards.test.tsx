import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { GoogleTtsCard } from "./GoogleTtsCard";
import { GpuCard } from "./GpuCard";
import { ModelSettingsPanel } from "./ModelSettingsPanel";
import { useModelCatalogStore } from "./modelCatalogStore";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const toast = vi.fn();
beforeEach(() => {
  shell.reset();
  fakeSession({ userId: "u" });
  toast.mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("Google speech credentials", () => {
  it.each([
    { typed: "  ", sent: "none", answer: { success: true }, toast: ["Google TTS credentials path saved"] },
    { typed: " /k.json ", sent: " /k.json ", answer: { success: true }, toast: ["Google TTS credentials path saved"] },
    { typed: "/k.json", sent: "/k.json", answer: { success: false, error: "disk full" }, toast: ["Error saving path: disk full", "error"] },
  ])("saving $typed sends $sent and says what the backend did", async ({ typed, sent, answer, toast: shown }) => {
    shell.answer("get_google_tts_path", { path: null });
    shell.answer("set_google_tts_path", answer);
    render(<GoogleTtsCard toast={toast} />);
    const field = await screen.findByLabelText("Google credentials path");
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.click(screen.getByText("Save Path"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith(...shown));
    expect(shell.calls("set_google_tts_path")).toEqual([{ userId: "u", path: sent }]);
  });
});

describe("GPU installation", () => {
  const status = { success: true, gpu_detected: true, gpu_name: "RTX", cuda_available: false, upgrade_available: true };

  it("a refused progress answer leaves the installation view and shows why", async () => {
    shell.answer("install_gpu_acceleration", { success: true, install_id: "job-1" });
    shell.answer("get_gpu_install_progress", { success: false, error: "No installation with this id" });
    render(<GpuCard status={status} onCheck={() => {}} />);
    fireEvent.click(screen.getByText("Download GPU Acceleration (~2 GB)"));
    await screen.findByText("No installation with this id");
    expect(screen.queryByText("Preparing...")).toBeNull();
    expect(screen.getByText("Download GPU Acceleration (~2 GB)")).toBeTruthy();
  });

  it("an installation that does not start says so", async () => {
    shell.answer("install_gpu_acceleration", { success: false, error: "No NVIDIA GPU detected" });
    render(<GpuCard status={status} onCheck={() => {}} />);
    fireEvent.click(screen.getByText("Download GPU Acceleration (~2 GB)"));
    await screen.findByText("No NVIDIA GPU detected");
    expect(shell.calls("get_gpu_install_progress")).toEqual([]);
  });
});

describe("GPU revert", () => {
  const active = { success: true, gpu_detected: true, gpu_name: "RTX", cuda_available: true, is_frozen: true };
  it.each([
    { when: "a refusal with a reason", arrange: () => shell.answer("uninstall_gpu_acceleration", { success: false, error: "Not a bundle" }), says: "Not a bundle" },
    { when: "a refusal without one", arrange: () => shell.answer("uninstall_gpu_acceleration", { success: false }), says: "Failed to uninstall GPU acceleration" },
    { when: "a failed call", arrange: () => shell.fail("uninstall_gpu_acceleration", "Sidecar not ready"), says: "Failed to uninstall" },
  ])("$when shows its own words", async ({ arrange, says }) => {
    arrange();
    // The page engine has a blocking confirmation; the test engine has none.
    vi.stubGlobal("confirm", () => true);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<GpuCard status={active} onCheck={() => {}} />);
    fireEvent.click(screen.getByText("Revert to CPU Only"));
    await screen.findByText(says);
    vi.unstubAllGlobals();
  });
});

describe("model settings save", () => {
  const props = {
    isOpen: true,
    wispId: "w1",
    wispName: "Ada",
    currentModel: "gpt-4o",
    modelLocked: true,
    revolverMode: false,
    autonomousMode: false,
    revolverModePool: [],
    autonomousModePool: [],
    chainState: { invalidateCache: vi.fn(), loadChainState: vi.fn(async () => null) },
  };
  beforeEach(() => {
    useModelCatalogStore.setState({
      isLoaded: true,
      isLoading: false,
      providers: [{ value: "openai", label: "OpenAI" }],
      models: { openai: [{ value: "gpt-4o", label: "GPT-4o", description: null }] },
      defaults: { openai: "gpt-4o" },
    });
    shell.answer("get_configured_api_keys", { providers: ["openai", "pinata_jwt"] });
  });

  it.each([
    { refused: "set_revolver_mode", shown: "Failed to save settings: Revolver mode: wisp is busy", sent: ["set_model_lock", "set_revolver_mode"] },
    { refused: "set_autonomous_mode_pool", shown: "Failed to save settings: Autonomous pool: wisp is busy", sent: ["set_model_lock", "set_revolver_mode", "set_autonomous_mode", "set_revolver_mode_pool", "set_autonomous_mode_pool"] },
  ])("stops at a refused step, keeps the panel open and names the step ($refused)", async ({ refused, shown, sent }) => {
    const all = ["set_model_lock", "set_revolver_mode", "set_autonomous_mode", "set_revolver_mode_pool", "set_autonomous_mode_pool"];
    for (const c of all) shell.answer(c, c === refused ? { success: false, error: "wisp is busy" } : { success: true });
    const onClose = vi.fn();
    const onUpdate = vi.fn();
    render(<ModelSettingsPanel {...props} onClose={onClose} onUpdate={onUpdate} />);
    fireEvent.click(await screen.findByRole("switch", { name: "Revolver" }));
    fireEvent.click(screen.getByText("Save Changes"));
    await screen.findByText(shown);
    expect(all.filter((c) => shell.calls(c).length > 0)).toEqual(sent);
    expect(onClose).not.toHaveBeenCalled();
    expect(onUpdate).not.toHaveBeenCalled();
  });

  it("saves the mode and both pools, then announces the change and closes", async () => {
    for (const c of ["set_model_lock", "set_revolver_mode", "set_autonomous_mode", "set_revolver_mode_pool", "set_autonomous_mode_pool"]) shell.answer(c, { success: true });
    const onClose = vi.fn();
    const onUpdate = vi.fn();
    render(<ModelSettingsPanel {...props} onClose={onClose} onUpdate={onUpdate} />);
    fireEvent.click(await screen.findByRole("switch", { name: "Revolver" }));
    fireEvent.click(screen.getByText("Save Changes"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(shell.calls("set_model_lock")).toEqual([{ userId: "u", wispId: "w1", password: "pw", locked: false, modelName: null }]);
    expect(shell.calls("set_revolver_mode_pool")[0].pool).toEqual(["openai:gpt-4o"]);
    expect(onUpdate.mock.calls[0][0]).toMatchObject({ modelMode: "revolver", revolverMode: true, autonomousMode: false });
  });
});
