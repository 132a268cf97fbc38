import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { resetExternalWallet } from "../services/walletLink/externalWallet";
import { ExternalWalletProvider } from "../services/walletLink/ExternalWalletProvider";
import { SEND_REFRESH_DELAY_MS, WalletsScreen as Screen } from "./WalletsScreen";
import { useWalletCacheStore } from "./walletCacheStore";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The wallet signs and the page broadcasts elsewhere; here the signed spend's id comes straight back.
const TXID = "ab".repeat(32);
vi.mock("../services/walletLink/externalWallet", async (original) => ({
  ...(await original<typeof import("../services/walletLink/externalWallet")>()),
  signTransaction: vi.fn(async () => ({ signedTransaction: "00", signedTransactionHash: TXID })),
}));

// The test wallet's key and the owner key it gives.
const WALLET_KEY = "11".repeat(32);
const OWNER_KEY = "034f355bdcb7cc0af728ef3cceb9615d90684bb5b2ca5f859ab0f0b704075871aa";

function WalletsScreen(props: Parameters<typeof Screen>[0]) {
  return (
    <ExternalWalletProvider>
      <Screen {...props} />
    </ExternalWalletProvider>
  );
}

const NOVA = { wisp_id: "w1", name: "Nova", wallet_address: "bitcoincash:pnova" } as Wisp;
const ECHO = { wisp_id: "w2", name: "Echo", wallet_address: "bitcoincash:pecho" } as Wisp;
const info = (address: string, sats: number, pending: unknown[] = []) => ({ success: true, balance_sats: sats, wallet_address: address, pending_transactions: pending });

beforeEach(() => {
  shell.reset();
  localStorage.clear();
  resetExternalWallet();
  window.__WISPS_TEST_WALLET__ = { key: WALLET_KEY };
  useWalletCacheStore.setState({ wallets: {} });
  fakeSession();
  shell.answer("get_wallet_transactions", { success: true, transactions: [], total_count: 0, has_more: false });
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__WISPS_TEST_WALLET__;
});

const addressShown = () => screen.queryByLabelText("Wallet address")?.textContent ?? null;

/** Links the test wallet, opens Send and waits until the screen counts the wisp as linked. */
async function linkAndOpenSend() {
  fireEvent.click(await screen.findByRole("button", { name: "Connect Wallet" }));
  fireEvent.click(screen.getByRole("button", { name: /Send/ }));
  await screen.findByText(/^Wallet: bitcoincash:/);
  return screen.getByRole("button", { name: "📤 Sign with Wallet" }) as HTMLButtonElement;
}

describe("WalletsScreen", () => {
  it("says what is missing when no wisp or no wallet is there", () => {
    const { rerender } = render(<WalletsScreen wisps={[NOVA]} selectedWispIds={[]} onWispSelect={() => {}} />);
    expect(screen.getByText("No Wisp Selected")).toBeTruthy();
    rerender(<WalletsScreen wisps={[{ ...NOVA, wallet_address: null }]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    expect(screen.getByText("No Wallet Configured")).toBeTruthy();
  });

  it("shows the balance in BCH and sats and the address", async () => {
    shell.answer("get_wallet_info", info("bitcoincash:pnova", 123_456_789));
    render(<WalletsScreen wisps={[NOVA]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    expect(await screen.findByText("1.23456789")).toBeTruthy();
    expect(screen.getByText(`${(123_456_789).toLocaleString()} sats`)).toBeTruthy();
    expect(addressShown()).toBe("bitcoincash:pnova");
    expect(shell.calls("get_wallet_info")).toEqual([{ userId: "alice", wispId: "w1", password: "pw" }]);
  });

  it("never shows one wisp's wallet under another: the view clears on a switch and a late answer is dropped", async () => {
    const late = deferred();
    shell.answer("get_wallet_info", ({ wispId }: Record<string, unknown>) => (wispId === "w1" ? late.promise : info("bitcoincash:pecho", 5)));
    const { rerender } = render(<WalletsScreen wisps={[NOVA, ECHO]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    rerender(<WalletsScreen wisps={[NOVA, ECHO]} selectedWispIds={["w2"]} onWispSelect={() => {}} />);
    expect(await screen.findByText("0.00000005")).toBeTruthy();
    await act(async () => late.resolve(info("bitcoincash:pnova", 999, [{ tx_id: "t", total_amount: 1, outputs: [{ address: "x" }] }])));
    expect(addressShown()).toBe("bitcoincash:pecho");
    expect(screen.queryByText("0.00000999")).toBeNull();
    expect(screen.queryByLabelText("Pending spends")).toBeNull();
  });

  it("refuses a malformed amount before anything is prepared", async () => {
    shell.answer("get_wallet_info", { ...info("bitcoincash:pnova", 5000), owner_pubkey: OWNER_KEY });
    render(<WalletsScreen wisps={[NOVA]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    const send = await linkAndOpenSend();
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qpayee" } });
    fireEvent.change(screen.getByPlaceholderText("0.00000000"), { target: { value: "1e-3" } });
    await vi.waitFor(() => expect(send.disabled).toBe(false));
    fireEvent.click(send);
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Invalid amount: enter BCH as digits, for example 0.001");
    expect(shell.calls("prepare_owner_withdraw_wc")).toEqual([]);
  });

  it("keeps what was typed in the Send section while it is closed", async () => {
    shell.answer("get_wallet_info", info("bitcoincash:pnova", 5000));
    render(<WalletsScreen wisps={[NOVA]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    const heading = await screen.findByRole("button", { name: /Send/ });
    fireEvent.click(heading);
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qpayee" } });
    fireEvent.change(screen.getByPlaceholderText("0.00000000"), { target: { value: "0.25" } });
    fireEvent.click(heading);
    expect(screen.getByPlaceholderText("bitcoincash:q...").closest("[hidden]")).not.toBeNull();
    fireEvent.click(heading);
    expect(screen.getByPlaceholderText("bitcoincash:q...")).toHaveProperty("value", "bitcoincash:qpayee");
    expect(screen.getByPlaceholderText("0.00000000")).toHaveProperty("value", "0.25");
  });

  it.each([
    // A command's refusal arrives as plain text, never as an error object: the screen's own words stand.
    ["a refusal in words", "Spend not found", "Reject failed"],
    ["a refusal without words", "", "Reject failed"],
  ])("tells a failed reject (%s) in the Send section, not in the pending panel", async (_what, failure, message) => {
    shell.answer("get_wallet_info", info("bitcoincash:pnova", 5000, [{ tx_id: "wtx_1", total_amount: 3000, outputs: [{ address: "bitcoincash:qpayee" }] }]));
    shell.fail("reject_wallet_transaction", failure);
    render(<WalletsScreen wisps={[NOVA]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    const panel = await screen.findByLabelText("Pending spends");
    await act(async () => fireEvent.click(within(panel).getByRole("button", { name: "✕" })));
    expect(shell.calls("reject_wallet_transaction")).toEqual([{ userId: "alice", wispId: "w1", txId: "wtx_1", password: "pw" }]);
    expect(panel.textContent).not.toContain(message);
    fireEvent.click(screen.getByRole("button", { name: /Send/ }));
    expect(screen.getByRole("alert").textContent).toBe(message);
  });

  it("asks for the wallet again 2 seconds after a send, quietly, and drops the wisp's cached data at once", async () => {
    shell.answer("get_wallet_info", { ...info("bitcoincash:pnova", 5000), owner_pubkey: OWNER_KEY });
    shell.answer("prepare_owner_withdraw_wc", { success: true, wc_transaction: "{}" });
    shell.answer("record_wallet_broadcast", { success: true });
    render(<WalletsScreen wisps={[NOVA]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    const send = await linkAndOpenSend();
    expect(useWalletCacheStore.getState().getWalletData("w1")?.balance).toBe(5000);
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qpayee" } });
    fireEvent.change(screen.getByPlaceholderText("0.00000000"), { target: { value: "0.00001" } });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.click(send);
    // Waiting with the timers held still: only the send's own steps run.
    for (let i = 0; i < 100 && !screen.queryByText(TXID); i++) await act(async () => {});
    expect(screen.getByText(TXID)).toBeTruthy();
    expect(useWalletCacheStore.getState().getWalletData("w1")).toBeNull();
    const loads = shell.calls("get_wallet_info").length;
    await act(async () => vi.advanceTimersByTimeAsync(SEND_REFRESH_DELAY_MS - 1));
    expect(shell.calls("get_wallet_info")).toHaveLength(loads);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(shell.calls("get_wallet_info")).toHaveLength(loads + 1);
    // A quiet load: the balance stays on screen while it runs.
    expect(screen.getByLabelText("Balance")).toBeTruthy();
  });

  it("draws the history only while there is wallet information", async () => {
    const first = deferred();
    shell.answer("get_wallet_info", () => first.promise);
    render(<WalletsScreen wisps={[NOVA]} selectedWispIds={["w1"]} onWispSelect={() => {}} />);
    expect(screen.queryByRole("button", { name: /Transaction History/ })).toBeNull();
    await act(async () => first.resolve({ success: false, error: "chain peers down" }));
    expect(screen.getByText("chain peers down")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Transaction History/ })).toBeNull();
    expect(shell.calls("get_wallet_transactions")).toEqual([]);
  });
});
