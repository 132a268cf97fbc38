import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../../shared/records";
import { fakeModelCatalog, fakeRoster, fakeSession, fakeWalletBalances } from "../../test/fakePorts";
import { intersection } from "../../test/fakeIntersection";
import { shell } from "../../test/fakeShell";
import { chainLinkUrl, shortValue } from "./chainLink";
import { modeFromPreferences, WispFlipCard } from "./WispFlipCard";
import { TIP_DELAY_MS } from "../../shared/useTip";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
const linked = { yes: false };
vi.mock("../../services/walletLink/externalWallet", () => ({
  getSession: () => (linked.yes ? { topic: "t1", address: "bitcoincash:qowner" } : null),
  signMessage: vi.fn(async () => "SIG"),
}));
vi.mock("../avatar/picture", async (original) => ({
  ...(await original<typeof import("../avatar/picture")>()),
  pickPicture: vi.fn(async () => ({ path: "/pics/me.png", url: "asset://localhost/%2Fpics%2Fme.png" })),
  cropToSquarePng: vi.fn(async () => "BASE64PNG"),
}));
vi.mock("../avatar/CropDialog", () => ({
  CropDialog: ({ onConfirm, confirmLabel, error }: { onConfirm: (a: object) => void; confirmLabel: string; error?: string | null }) => (
    <div aria-label="Crop Avatar">
      <button onClick={() => onConfirm({ x: 0, y: 0, width: 100, height: 100 })}>{confirmLabel}</button>
      {error && <p role="alert">{error}</p>}
    </div>
  ),
}));

const NOVA: Wisp = {
  wisp_id: "w1",
  name: "Nova",
  ai_provider: "openai",
  ai_model: "gpt-4o",
  genesis_prompt: "",
  favorite_color: "#00ff88",
  created_at: "",
  status: "active",
  wallet_address: "bitcoincash:pwallet",
  recipient_address: "bitcoincash:zrecipient",
  mint_txid: "ab".repeat(32),
};

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

async function renderCard(wisp: Wisp = NOVA) {
  fakeRoster([wisp]);
  const view = render(<WispFlipCard wisp={wisp} />);
  await act(async () => {});
  return view;
}

async function toBlockchainFace() {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  try {
    fireEvent.click(screen.getByRole("button", { name: "Click to flip • Drag to reorder" }));
    await act(async () => vi.advanceTimersByTime(200));
  } finally {
    vi.useRealTimers();
  }
  await act(async () => {});
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  fakeModelCatalog();
  fakeWalletBalances();
  linked.yes = false;
  shell.answer("get_model_preferences", { success: true, model_locked: false, revolver_mode: false, autonomous_mode: true });
  shell.answer("update_wisp_config", { success: true });
  shell.answer("get_wallet_info", { success: true, balance_sats: 0 });
  shell.answer("get_wallet_security", { success: true, addresses_with_keys: [], whitelists: {} });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.stubGlobal("alert", vi.fn());
});

describe("front face", () => {
  it("asks for the wisp's model modes only once the card comes on screen", async () => {
    intersection.hideAll();
    await renderCard();
    expect(shell.calls("get_model_preferences")).toEqual([]);
    act(() => intersection.scrollIntoView(screen.getByRole("article", { name: "Wisp Nova" })));
    await act(async () => {});
    expect(shell.calls("get_model_preferences")).toEqual([{ userId: "alice", wispId: "w1", password: "pw" }]);
  });

  it.each([
    ["without an evaluation model", undefined, [{ aiModel: "llama3.2" }, { evaluationModel: "mistral:7b" }]],
    ["on the default evaluation model", "llama3.2", [{ aiModel: "llama3.2" }, { evaluationModel: "mistral:7b" }]],
    ["with a chosen evaluation model", "gpt-5.4", [{ aiModel: "llama3.2" }]],
  ])("saving llama3.2 as main model %s", async (_, evaluation, updates) => {
    await renderCard({ ...NOVA, evaluation_model: evaluation });
    fireEvent.click(button("Edit model"));
    fireEvent.click(screen.getByRole("option", { name: "Ollama (Local)" }));
    fireEvent.click(screen.getByRole("option", { name: "Llama 3.2" }));
    await act(async () => fireEvent.click(button("Save")));
    const sent = shell.calls("update_wisp_config").map(({ userId: _u, wispId: _w, password: _p, ...changes }) => changes);
    expect(sent).toEqual(updates);
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
  });

  it("a failed save keeps the editor open and says why", async () => {
    shell.fail("update_wisp_config", "Backend not running");
    await renderCard();
    fireEvent.click(button("Edit color"));
    await act(async () => fireEvent.click(button("Save")));
    expect(window.alert).toHaveBeenCalledWith("Failed to update color: Backend not running");
    expect(button("Save")).toBeTruthy();
  });

  it("toggling speech on a wisp without the setting turns it on", async () => {
    await renderCard({ ...NOVA, tts_enabled: undefined });
    await act(async () => fireEvent.click(button("TTS Disabled - Click to enable")));
    expect(shell.calls("update_wisp_config")[0]).toMatchObject({ ttsEnabled: true });
  });

  it("a voice without a provider opens the editor on OpenAI", async () => {
    await renderCard({ ...NOVA, voice_model: "alloy" });
    fireEvent.click(button("Edit voice"));
    const providers = screen.getAllByRole("listbox")[0];
    expect(within(providers).getByRole("option", { selected: true }).textContent).toBe("OpenAI (API)");
  });

  it("a picture that cannot be loaded gives way to the name's initial", async () => {
    await renderCard({ ...NOVA, name: "🦊 Fox", avatar_url: "https://example.invalid/fox.png" });
    fireEvent.error(screen.getByAltText("🦊 Fox"));
    expect(screen.getByLabelText("🦊 Fox (no picture)").textContent).toBe("🦊");
  });

  it("a wisp without a picture of its own shows the one in its chain folder", async () => {
    fakeSession({ dataDir: "/data" });
    await renderCard();
    const src = decodeURIComponent((screen.getByAltText("Nova") as HTMLImageElement).src);
    expect(src).toMatch(/^asset:\/\/localhost\/\/data\/users\/alice\/wisps\/Nova_w1\/chain\/w1_avatar\.png\?v=\d+$/);
  });

  it("the IPFS backup without a linked wallet sends an empty signature", async () => {
    shell.answer("sync_wisp_to_ipfs_backup", { success: true, ipfs_cid: "bafy1" });
    await renderCard();
    fireEvent.click(button("☁ IPFS"));
    await act(async () => fireEvent.click(button("Backup to IPFS")));
    expect(shell.calls("sync_wisp_to_ipfs_backup")).toEqual([
      { userId: "alice", wispId: "w1", exportPassword: "pw", masterPassword: "pw", walletSig: "" },
    ]);
    expect(screen.getByRole("status").textContent).toBe("Nova backed up to IPFS!\n\nCID: bafy1\n\nIt opens with the master password you use now; no wallet signed it.");
    expect(screen.queryByText("Uploading to IPFS...")).toBeNull();
    expect(window.alert).not.toHaveBeenCalled();
    fireEvent.click(button("Done"));
    expect(screen.queryByRole("dialog", { name: "Backup to IPFS" })).toBeNull();
  });

  it("a failed IPFS backup says why in the dialog, which stays open to try again", async () => {
    shell.answer("sync_wisp_to_ipfs_backup", { success: false, error: "Pinata API key not configured" });
    await renderCard();
    fireEvent.click(button("☁ IPFS"));
    await act(async () => fireEvent.click(button("Backup to IPFS")));
    expect(screen.getByRole("alert").textContent).toBe("IPFS backup failed: Pinata API key not configured");
    expect(button("Backup to IPFS").disabled).toBe(false);
    expect(window.alert).not.toHaveBeenCalled();
  });
});

describe("model modes from stored preferences", () => {
  it.each([
    ["neither locked nor revolving, no autonomous flag", { model_locked: false, revolver_mode: false }, false, false, true],
    ["locked, no autonomous flag", { model_locked: true, revolver_mode: false }, true, false, false],
    ["revolving, no autonomous flag", { model_locked: false, revolver_mode: true }, false, true, false],
    ["an explicit autonomous flag off", { model_locked: false, revolver_mode: false, autonomous_mode: false }, false, false, false],
  ])("%s", (_, prefs, modelLocked, revolverMode, autonomousMode) => expect(modeFromPreferences(prefs)).toEqual({ modelLocked, revolverMode, autonomousMode }));
});

describe("blockchain face", () => {
  it.each([
    [0, "0.00000000 BCH", true],
    [1, "0.00000001 BCH", false],
  ])("a balance of %i satoshis shows %s; sweep disabled = %s", async (sats, shown, disabled) => {
    shell.answer("get_wallet_info", { success: true, balance_sats: sats });
    await renderCard();
    await toBlockchainFace();
    expect(screen.getByLabelText("Card balance").textContent).toBe(shown);
    expect(button("↓ Sweep Funds").disabled).toBe(disabled);
  });

  it.each([
    ["a sweep", { success: true, swept_sats: 150000 }, "✓ Swept 0.00150000 BCH", "0.00000000 BCH"],
    ["a refusal", { success: false, error: "Invalid address" }, "✗ Invalid address", "0.00200000 BCH"],
  ])("%s", async (_, answer, result, balance) => {
    shell.answer("get_wallet_info", { success: true, balance_sats: 200000 });
    shell.answer("sweep_wisp_wallet", answer);
    await renderCard();
    await toBlockchainFace();
    fireEvent.click(button("↓ Sweep Funds"));
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qdest" } });
    await act(async () => fireEvent.click(button("Confirm Sweep")));
    expect(screen.getByText(result)).toBeTruthy();
    expect(screen.getByLabelText("Card balance").textContent).toBe(balance);
  });

  // Only a refusal made before any broadcast is a failure: the money may have left otherwise.
  it.each([
    ["a lost answer", () => shell.fail("sweep_wisp_wallet", "Sidecar process terminated"), "Sidecar process terminated"],
    ["a refusal without a reason", () => shell.answer("sweep_wisp_wallet", { success: false }), "The sweep gave no answer"],
  ])("after %s, the sweep's outcome is unknown and the wallet history is shown", async (_, arrange, why) => {
    shell.answer("get_wallet_info", { success: true, balance_sats: 200000 });
    shell.answer("get_wallet_transactions", { success: true, transactions: [], total_count: 0, has_more: false });
    arrange();
    await renderCard();
    await toBlockchainFace();
    fireEvent.click(button("↓ Sweep Funds"));
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qdest" } });
    await act(async () => fireEvent.click(button("Confirm Sweep")));
    const status = screen.getByRole("status", { name: "Outcome unknown" });
    expect(status.textContent).toContain("The outcome of the sweep of Nova's wallet is unknown");
    expect(status.textContent).toContain(why);
    await vi.waitFor(() => expect(status.textContent).toContain("The wallet history lists no transactions."));
    expect(screen.queryByText(/^✗/)).toBeNull();
  });

  it.each([
    ["is not stored", [], true],
    ["is stored", ["bitcoincash:zrecipient"], false],
  ])("a wallet minted with an owner whose key %s: the sweep says so up front", async (_, keys, needed) => {
    shell.answer("get_wallet_info", { success: true, balance_sats: 200000 });
    shell.answer("get_wallet_security", { success: true, addresses_with_keys: keys, whitelists: {} });
    await renderCard({ ...NOVA, wallet_owner_pubkey: "02" + "ab".repeat(32) });
    await toBlockchainFace();
    await act(async () => {});
    const notice = screen.queryByText(/^Sweeping Nova's wallet needs its owner key, which is not stored\. Store it with "Private Key"/);
    expect(Boolean(notice)).toBe(needed);
    expect(button("↓ Sweep Funds").disabled).toBe(needed);
  });

  it("the avatar's tip goes when it is pressed, and is not left over the face that replaced it", async () => {
    await renderCard();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const avatar = button("Click to flip • Drag to reorder");
      expect(avatar.getAttribute("title")).toBeNull(); // the engine's own tip would stay behind
      fireEvent.mouseEnter(avatar);
      act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
      expect(screen.getByRole("tooltip").textContent).toBe("Click to flip • Drag to reorder");
      fireEvent.pointerDown(avatar);
      expect(screen.queryByRole("tooltip")).toBeNull();
      fireEvent.mouseEnter(avatar);
      act(() => vi.advanceTimersByTime(TIP_DELAY_MS));
      fireEvent.click(avatar);
      await act(async () => vi.advanceTimersByTime(200));
      expect(screen.getByRole("button", { name: "↓ Sweep Funds" })).toBeTruthy();
      expect(screen.queryByRole("tooltip")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a refused avatar change keeps the crop dialog open and says why", async () => {
    shell.answer("save_cropped_avatar", "/tmp/wisps_avatars/cropped_1.png");
    shell.answer("update_wisp_avatar", { success: false, error: "Not an image" });
    await renderCard();
    await toBlockchainFace();
    await act(async () => fireEvent.click(button("Change avatar photo")));
    await act(async () => fireEvent.click(button("Save Photo")));
    expect(shell.calls("update_wisp_avatar")).toEqual([{ userId: "alice", wispId: "w1", avatarPath: "/tmp/wisps_avatars/cropped_1.png" }]);
    expect(screen.getByRole("alert").textContent).toBe("Failed to update avatar: Not an image");
    expect(screen.getByLabelText("Crop Avatar")).toBeTruthy();
  });
});

describe("chain links", () => {
  const settings = { explorer: "https://explorer.example", ipfsGateway: "https://gw.example/", backupKeyMessage: "m" };
  it.each([
    ["a".repeat(23), "a".repeat(23)],
    ["a".repeat(12) + "b".repeat(12), "a".repeat(10) + "..." + "b".repeat(10)],
  ])("shortens %s", (value, shown) => expect(shortValue(value)).toBe(shown));

  it.each([
    ["address", "bitcoincash:qabc", "mainnet", "https://explorer.example/bitcoin-cash/address/qabc"],
    ["transaction", "ff", "testnet", "https://explorer.example/bitcoin-cash/testnet/transaction/ff"],
    ["hash", "ee", "mainnet", "https://explorer.example/bitcoin-cash/transaction/ee"],
    ["ipfs", "ipfs://bafy/meta.json", "mainnet", "https://gw.example/ipfs/bafy/meta.json"],
    ["none", "02ab", "mainnet", null],
  ] as const)("%s %s on %s", (kind, value, network, url) => expect(chainLinkUrl(kind, value, network, settings)).toBe(url));
});
