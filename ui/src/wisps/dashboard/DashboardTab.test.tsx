import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../../shared/records";
import { TAB_START, useTabStore } from "../../shell/tabs/tabStore";
import { fakeRoster, fakeSession, fakeWalletBalances } from "../../test/fakePorts";
import { deferred, shell } from "../../test/fakeShell";
import { DashboardTab, FIRST_CARDS } from "./DashboardTab";
import { walletBalances } from "../../shell/wispServices";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const wisp = (wisp_id: string, name: string, more: Partial<Wisp> = {}) => ({ wisp_id, name, ai_model: "gpt-4o", ...more }) as Wisp;
const ROSTER = [wisp("w1", "Ada", { wallet_address: "bitcoincash:qa" }), wisp("w2", "Bea", { wallet_address: "bitcoincash:qb" }), wisp("w3", "Cy")];

/** The Dashboard in its list view, where each wisp has its row of buttons. */
function renderTab(roster = ROSTER) {
  const view = render(<DashboardTab roster={roster} onCreate={() => {}} onDelete={() => {}} onUpdateConfig={async () => {}} onWispsChange={() => {}} />);
  fireEvent.click(screen.getByText("☰ List"));
  return view;
}

beforeEach(() => {
  shell.reset();
  localStorage.clear();
  fakeSession();
  fakeRoster();
  useTabStore.setState(TAB_START());
  fakeWalletBalances();
  shell.answer("get_block_preferences", {});
  shell.answer("get_configured_api_keys", { providers: ["pinata_jwt"] });
});

describe("Dashboard", () => {
  it("filters by name or model and says when nothing matches", () => {
    renderTab();
    expect(screen.getByText("3 of 3 wisps")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Search wisps..."), { target: { value: "be" } });
    expect(screen.getByText("1 of 3 wisps")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Search wisps..."), { target: { value: "zz" } });
    expect(screen.getByText('No wisps match "zz"')).toBeTruthy();
  });

  it("draws each row's picture, the chain folder's when the wisp names none, and the initial when it does not load", () => {
    fakeSession({ dataDir: "/data" });
    const { container } = renderTab([wisp("w1", "Ada", { avatar_url: "https://x/ada.png" }), wisp("w2", "Bea")]);
    const pictures = [...container.querySelectorAll("li img")] as HTMLImageElement[];
    expect(pictures.map((p) => decodeURIComponent(p.src))).toEqual(["https://x/ada.png", "asset://localhost//data/users/alice/wisps/Bea_w2/chain/w2_avatar.png"]);
    fireEvent.error(pictures[1]);
    expect(container.querySelectorAll("li img")).toHaveLength(1);
    expect(screen.getByText("B")).toBeTruthy();
  });

  it("gives each wisp a list row with its labels, selected by a plain click and opened by Chat", () => {
    const ada = wisp("w1", "Ada", { voice_model: "kokoro:af_heart", creator: "alice", home_blockchain: "bitcoincash", status: "busy", memory_blocks_count: 12, favorite_color: "#ff8800" });
    const cy = wisp("w3", "Cy", { ai_model: "llama3.1:8b", voice_model: "custom:v7", status: "active" });
    const { container } = renderTab([ada, cy]);
    const row = (id: string) => container.querySelector(`[data-wisp-row="${id}"]`) as HTMLElement;
    expect(row("w1").textContent).toContain("Model: GPT-4o");
    expect(row("w1").textContent).toContain("Voice: Kokoro: Heart");
    expect(row("w1").textContent).toContain("By: alice");
    expect(row("w1").textContent).toContain("Blocks12");
    expect(row("w1").textContent).toContain("BlockchainBitcoin Cash");
    expect(row("w1").textContent).toContain("Statusbusy");
    expect(row("w3").textContent).toContain("Model: Llama3.1 8b");
    expect(row("w3").textContent).toContain("Voice: ✨ Custom voice"); // a voice the library does not know: no raw id
    expect(row("w3").textContent).not.toContain("By: ");
    expect(row("w3").textContent).not.toContain("Blocks");

    fireEvent.click(row("w3"));
    expect(useTabStore.getState().selectionByTab.wisps).toEqual(["w3"]);
    expect(row("w3").getAttribute("aria-selected")).toBe("true");
    fireEvent.click(within(row("w1")).getByRole("button", { name: "Chat" }));
    expect(useTabStore.getState().selectionByTab.wisps).toEqual(["w3"]);
    expect(useTabStore.getState().currentTab).toBe("dashboard");
    expect(useTabStore.getState().selectionByTab.dashboard).toEqual(["w1"]);
  });

  it("shows the total of the wallet store, which a card's sweep writes too", async () => {
    const sats: Record<string, number> = { w1: 150_000_000, w2: 50_000_000 };
    shell.answer("get_wallet_balances", ({ wispIds }: Record<string, unknown>) => ({
      success: true,
      balances: (wispIds as string[]).map((id) => ({ wisp_id: id, success: true, balance_sats: sats[id] })),
    }));
    renderTab();
    const total = () => screen.getByLabelText("Total Balance").textContent;
    await waitFor(() => expect(total()).toContain("2.00000000 BCH"));
    act(() => walletBalances.get().setBalance("w1", 0)); // as the card does after its own sweep
    expect(total()).toContain("0.50000000 BCH");
  });

  it("draws the first screen of a long roster at once and then every other card", async () => {
    const many = Array.from({ length: FIRST_CARDS + 5 }, (_, i) => wisp(`m${i}`, `M${i}`));
    renderTab(many);
    expect(screen.getByText(`${many.length} of ${many.length} wisps`)).toBeTruthy();
    await waitFor(() => expect(screen.getAllByRole("listitem").map((li) => li.getAttribute("data-dashboard-wisp"))).toEqual(many.map((w) => w.wisp_id)));
  });

  it("shows the first-wisp prompt with an empty roster", () => {
    renderTab([]);
    expect(screen.getByText("No Wisps Yet")).toBeTruthy();
    expect(screen.getByRole("button", { name: "+ Create Your First Wisp" })).toBeTruthy();
  });

  it("skips an IPFS backup that starts while one is running", async () => {
    const upload = deferred();
    shell.answer("export_account_backup_ipfs", () => upload.promise);
    shell.answer("get_block_preferences", { auto_sync_ipfs_on_anchor: true });
    renderTab();
    await waitFor(() => expect((screen.getByRole("button", { name: "☁ IPFS Backup" }) as HTMLButtonElement).disabled).toBe(false));
    await waitFor(() => expect(shell.calls("get_block_preferences").length).toBe(1));
    await act(async () => shell.fire("anchor-complete", { wisp_id: "w1" }));
    await act(async () => shell.fire("anchor-complete", { wisp_id: "w1" }));
    expect(shell.calls("export_account_backup_ipfs")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "☁ Syncing..." })).toBeTruthy();
    await act(async () => upload.resolve({ success: true, wisp_count: 3, ipfs_cid: "bafk" }));
    await act(async () => shell.fire("anchor-complete", { wisp_id: "w1" }));
    expect(shell.calls("export_account_backup_ipfs")).toHaveLength(2);
  });

  it("loads the total balance in one call with the dashboard and again when the wallets change, dropping older answers", async () => {
    const pending: ReturnType<typeof deferred>[] = [];
    shell.answer("get_wallet_balances", () => {
      const d = deferred();
      pending.push(d);
      return d.promise;
    });
    const total = () => screen.getByLabelText("Total Balance").textContent;
    const busy = () => screen.getByLabelText("Total Balance").getAttribute("aria-busy");
    const view = renderTab(ROSTER.slice(0, 1));
    // Loading from the first paint: never a sum of nothing before the answer.
    expect([total(), busy()]).toEqual([expect.stringContaining("..."), "true"]);
    await waitFor(() => expect(pending).toHaveLength(1));
    expect(total()).toContain("...");
    view.rerender(<DashboardTab roster={ROSTER} onCreate={() => {}} onDelete={() => {}} onUpdateConfig={async () => {}} onWispsChange={() => {}} />);
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () =>
      pending[1].resolve({
        success: true,
        balances: [
          { wisp_id: "w1", success: true, balance_sats: 100_000_000 },
          { wisp_id: "w2", success: false, error: "No chain server" }, // no balance: none made up
          { wisp_id: "w9", success: true, balance_sats: 5 }, // not asked for
        ],
      }),
    );
    await act(async () => pending[0].resolve({ success: true, balances: [{ wisp_id: "w1", success: true, balance_sats: 7 }] })); // the first load's answer comes last
    expect([total(), busy()]).toEqual([expect.stringContaining("1.00000000 BCH"), "false"]);
    expect(["w1", "w2", "w9"].map((id) => walletBalances.get().getWalletData(id)?.balance)).toEqual([100_000_000, undefined, undefined]);
    expect(shell.calls("get_wallet_balances").map((a) => a.wispIds)).toEqual([["w1"], ["w1", "w2"]]);
    expect(shell.calls("get_wallet_info")).toEqual([]);
  });

  it("sweeps the wisps with a balance and counts only those", async () => {
    fakeWalletBalances({ w1: 5000, w2: 0 });
    shell.answer("sweep_wisp_wallet", { success: true, swept_sats: 4800 });
    renderTab();
    fireEvent.click(screen.getByRole("button", { name: "↓ Sweep All" }));
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qdest" } });
    fireEvent.click(screen.getByRole("button", { name: "✓" }));
    await screen.findByText("✓ Swept 0.00004800 BCH from 1 wisps");
    expect(shell.calls("sweep_wisp_wallet").map((a) => a.wispId)).toEqual(["w1"]);
    expect(walletBalances.get().getWalletData("w1")?.balance).toBe(0);
  });

  it("says up front which wallets need their owner key, leaves them out, and calls a lost answer unknown", async () => {
    const roster = [
      wisp("w1", "Ada", { wallet_address: "bitcoincash:qa", wallet_owner_pubkey: "02" + "ab".repeat(32), recipient_address: "bitcoincash:za" }),
      wisp("w2", "Bea", { wallet_address: "bitcoincash:qb", wallet_owner_pubkey: "02" + "cd".repeat(32), recipient_address: "bitcoincash:zb" }),
      wisp("w3", "Cy", { wallet_address: "bitcoincash:qc" }),
    ];
    fakeWalletBalances({ w1: 5000, w2: 6000, w3: 7000 });
    shell.answer("get_wallet_security", { success: true, addresses_with_keys: ["bitcoincash:zb"], whitelists: {} });
    shell.answer("sweep_wisp_wallet", ({ wispId }: Record<string, unknown>) => (wispId === "w2" ? { success: true, swept_sats: 5800 } : Promise.reject("Sidecar process terminated")));
    shell.answer("get_wallet_transactions", { success: true, transactions: [], total_count: 0, has_more: false });
    renderTab(roster);
    fireEvent.click(screen.getByRole("button", { name: "↓ Sweep All" }));
    const note = await screen.findByRole("note");
    expect(note.textContent).toContain("Sweeping needs the owner key, which is not stored, for Ada: that wallet is left out.");
    expect(note.textContent).toContain('"Private Key" on the back of the wisp\'s card');
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qdest" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "✓" })));
    expect(shell.calls("sweep_wisp_wallet").map((a) => a.wispId)).toEqual(["w2", "w3"]);
    expect(await screen.findByText("Swept 0.00005800 BCH. Errors: Ada: not swept, its owner key is not stored. The outcome of 1 sweep is unknown: see below.")).toBeTruthy();
    expect(screen.getByRole("status", { name: "Outcome unknown" }).textContent).toContain("The outcome of the sweep of Cy's wallet is unknown");
    expect(walletBalances.get().getWalletData("w3")?.balance).toBe(7000);
  });

  it.each([
    ["no selection", [], "Please select a Wisp to transfer"],
    ["a wisp without an NFT", ["w1"], "This Wisp does not have an NFT. Please mint an NFT first before transferring."],
  ])("refuses a transfer with %s", async (_, selection, message) => {
    useTabStore.setState({ selectionByTab: { ...TAB_START().selectionByTab, wisps: selection } });
    renderTab();
    fireEvent.click(screen.getByRole("button", { name: "Transfer" }));
    expect((await screen.findByTestId("message-box")).textContent).toBe(message);
  });

  it("a reset keeps the user signed in: the page stays, the views forget the wisp and the roster is read again", async () => {
    shell.answer("reset_wisp", { success: true, wisp_id: "w2" });
    const reload = vi.fn();
    vi.stubGlobal("location", { ...window.location, reload });
    const onWispReset = vi.fn();
    const onWispsChange = vi.fn();
    render(<DashboardTab roster={ROSTER} onCreate={() => {}} onDelete={() => {}} onUpdateConfig={async () => {}} onWispsChange={onWispsChange} onWispReset={onWispReset} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Reset" })[1]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reset Wisp" })));
    expect(onWispReset).toHaveBeenCalledWith(expect.objectContaining({ wisp_id: "w2" }));
    expect(onWispsChange).toHaveBeenCalled();
    expect(reload).not.toHaveBeenCalled();
    expect(screen.queryByRole("dialog", { name: "Reset Bea?" })).toBeNull();
    vi.unstubAllGlobals();
  });

  it("resets a wisp after confirmation and reports a refusal", async () => {
    shell.answer("reset_wisp", { success: false, error: "Wisp is busy" });
    renderTab();
    fireEvent.click(screen.getAllByRole("button", { name: "Reset" })[1]);
    expect(screen.getByRole("dialog", { name: "Reset Bea?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reset Wisp" }));
    expect((await screen.findByTestId("message-box")).textContent).toBe("Failed to reset wisp: Wisp is busy");
    expect(shell.calls("reset_wisp")).toEqual([{ userId: "alice", wispId: "w2", password: "pw" }]);
    expect(screen.queryByRole("dialog", { name: "Reset Bea?" })).toBeNull();
  });
});
