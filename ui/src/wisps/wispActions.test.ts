import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { useRosterStore } from "./rosterStore";
import type { NewWispValues } from "./newWisp";
import { newWispArgs } from "./newWisp";
import { changeModel, updateWispConfig } from "./wispActions";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const NOVA = { wisp_id: "w1", name: "Nova", ai_model: "gpt-5", voice_model: "af_sky", favorite_color: "#123456", tts_enabled: true } as Wisp;
const roster = () => useRosterStore.getState().roster;

beforeEach(() => {
  shell.reset();
  fakeSession();
  useRosterStore.setState({ roster: [NOVA], rosterLoading: false, rosterError: null });
  shell.answer("list_wisps", [NOVA]);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("a new wisp as the creating commands take it", () => {
  const values: NewWispValues = {
    name: "Sol",
    genesisPrompt: "Be bright",
    aiProvider: "openai",
    aiModel: "gpt-5",
    voiceModel: "",
    ownerPubkey: " 02ab ",
    favoriteColor: "#ffaa00",
  };

  it("sends the choices the wizard left out as off or none, and the owner key trimmed", () => {
    expect(newWispArgs(values)).toEqual({ ...values, ownerPubkey: "02ab", encryptGenesis: false, avatarFile: null, generateAvatar: false, avatarStyle: null });
  });
});

describe("updateWispConfig", () => {
  const chainState = () => ({ invalidateCache: vi.fn(), loadChainState: vi.fn(async () => null) });

  it.each([
    {
      when: "speech switched off",
      changes: { tts_enabled: false },
      sent: { ttsEnabled: false },
      after: { tts_enabled: false, voice_model: "af_sky" },
    },
    {
      when: "an empty voice",
      changes: { voice_model: "", ai_model: "claude-sonnet-4" },
      sent: { voiceModel: "", aiModel: "claude-sonnet-4" },
      after: { voice_model: "af_sky", ai_model: "claude-sonnet-4", tts_enabled: true },
    },
    {
      when: "an evaluation model",
      changes: { evaluation_model: "gpt-5-mini", favorite_color: "#000000" },
      sent: { evaluationModel: "gpt-5-mini", favoriteColor: "#000000" },
      after: { evaluation_model: "gpt-5-mini", favorite_color: "#000000" },
    },
  ])("$when: sends only what was given and patches the roster entry", async ({ changes, sent, after }) => {
    shell.answer("update_wisp_config", { success: true });
    const cs = chainState();
    await updateWispConfig("w1", changes, cs);
    expect(shell.calls("update_wisp_config")).toEqual([{ userId: "alice", wispId: "w1", password: "pw", ...sent }]);
    expect(Object.keys(shell.calls("update_wisp_config")[0]).sort()).toEqual(["password", "userId", "wispId", ...Object.keys(sent)].sort());
    expect(roster()[0]).toMatchObject(after);
    expect(cs.invalidateCache).toHaveBeenCalledWith("w1");
    expect(cs.loadChainState).toHaveBeenCalledWith("w1", true);
  });

  it("a failure is handed back and changes nothing", async () => {
    shell.fail("update_wisp_config", "invalid wisp_id");
    const cs = chainState();
    await expect(updateWispConfig("w1", { tts_enabled: false }, cs)).rejects.toBe("invalid wisp_id");
    expect(roster()).toEqual([NOVA]);
    expect(cs.invalidateCache).not.toHaveBeenCalled();
  });
});

describe("changeModel", () => {
  it("replaces a different model and logs it; the same model changes nothing", () => {
    const log = vi.spyOn(console, "log");
    changeModel("w1", "gpt-5");
    expect(roster()[0]).toBe(NOVA);
    changeModel("w1", "o3");
    expect(roster()[0].ai_model).toBe("o3");
    expect(log).toHaveBeenCalledWith("Model changed for Nova: gpt-5 → o3");
  });
});
