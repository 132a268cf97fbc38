import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { BroadcastOutcomeUnknown } from "../services/walletLink/types";
import { DUST_REFUSED, PendingPanel, SendForm } from "./Spends";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
const signTransactionWith = vi.fn();

const LINKED = { topic: "local-1", address: "bitcoincash:qowner" };
const SPEND = { tx_id: "wtx_1", total_amount: 3000, outputs: [{ address: "bitcoincash:qpayee" }], memo: "" };
const TXID = "ab".repeat(32);

/** The screen holds the send error; here a bare stand-in does. */
function Send({ linked }: { linked: { topic: string; address: string; wallet?: string } }) {
  const [error, setError] = useState<string | null>(null);
  return <SendForm wispId="w1" linked={linked} sign={signTransactionWith} onSent={() => {}} error={error} setError={setError} />;
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  signTransactionWith.mockReset();
  signTransactionWith.mockResolvedValue({ signedTransaction: "00", signedTransactionHash: TXID });
  shell.answer("prepare_approve_tx_wc", { success: true, wc_transaction: "{}" });
  shell.answer("prepare_owner_withdraw_wc", { success: true, wc_transaction: "{}" });
});

describe("spends signed in the owner's wallet", () => {
  it("shows a broadcast whose recording failed as sent, records it again on request, and never approves it twice", async () => {
    let attempts = 0;
    shell.answer("record_wallet_broadcast", () => (++attempts === 1 ? Promise.reject("database is locked") : { success: true }));
    render(<PendingPanel wispId="w1" pending={[SPEND]} linked={LINKED} sign={signTransactionWith} onApproved={() => {}} onRejected={() => {}} onRejectFailed={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    expect(screen.getByRole("status").textContent).toContain(`Transaction sent via WalletConnect! TXID: ${TXID}`);
    expect(screen.getByText(/Recording failed: database is locked/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "📱 Approve" })).toBeNull();
    expect(shell.calls("record_wallet_broadcast")[0]).toMatchObject({ txid: TXID, toAddress: "bitcoincash:qpayee", amount: 3000, memo: "Approved transaction" });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry recording" })));
    expect(shell.calls("record_wallet_broadcast")).toHaveLength(2);
    expect(screen.queryByText(/Recording failed/)).toBeNull();
    expect(signTransactionWith).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a refused preparation", () => shell.answer("prepare_owner_withdraw_wc", { success: false, error: "Insufficient balance" }), "Insufficient balance"],
    ["a preparation without a transaction", () => shell.answer("prepare_owner_withdraw_wc", { success: true }), "Failed to prepare WC transaction"],
    ["a refusal in the wallet", () => signTransactionWith.mockRejectedValue(new Error("User rejected the request")), "Transaction rejected by wallet"],
    ["a backend that cannot be reached", () => shell.fail("prepare_owner_withdraw_wc", "Backend not available"), "WalletConnect transaction failed"],
    ["a wallet that signed something else", () => signTransactionWith.mockRejectedValue(new Error("Wallet returned a modified transaction — refusing to broadcast.")), "Wallet returned a modified transaction"],
  ])("after %s, shows why and records nothing", async (_what, arrange, message) => {
    arrange();
    shell.answer("record_wallet_broadcast", { success: true });
    render(<Send linked={LINKED} />);
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qpayee" } });
    fireEvent.change(screen.getByPlaceholderText("0.00000000"), { target: { value: "0.5" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📤 Sign with Wallet" })));
    expect(screen.getByRole("alert").textContent).toContain(message);
    expect(shell.calls("record_wallet_broadcast")).toEqual([]);
  });

  it("sends the amount in satoshis and records the withdrawal under its memo", async () => {
    shell.answer("record_wallet_broadcast", { success: true });
    render(<Send linked={LINKED} />);
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: " bitcoincash:qpayee " } });
    fireEvent.change(screen.getByPlaceholderText("0.00000000"), { target: { value: "0.1" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📤 Sign with Wallet" })));
    expect(shell.calls("prepare_owner_withdraw_wc")[0]).toMatchObject({ toAddress: "bitcoincash:qpayee", amount: 10_000_000, ownerAddress: "bitcoincash:qowner" });
    expect(shell.calls("record_wallet_broadcast")[0]).toMatchObject({ txid: TXID, amount: 10_000_000, memo: "WalletConnect withdrawal" });
  });
});

/** Fills the Send form and presses the button. */
async function sendNow(amount: string) {
  fireEvent.change(screen.getByPlaceholderText("bitcoincash:q..."), { target: { value: "bitcoincash:qpayee" } });
  fireEvent.change(screen.getByPlaceholderText("0.00000000"), { target: { value: amount } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "📤 Sign with Wallet" })));
}

const historyWith = (...txids: string[]) => ({ success: true, transactions: txids.map((txid) => ({ txid, amount: -3000, is_confirmed: false, confirmations: 0 })), total_count: txids.length, has_more: false });

describe("what a send says", () => {
  it.each([
    ["100 satoshis", "0.000001", DUST_REFUSED],
    ["545 satoshis", "0.00000545", DUST_REFUSED],
  ])("refuses %s as dust before anything is prepared", async (_what, amount, message) => {
    render(<Send linked={LINKED} />);
    await sendNow(amount);
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(shell.calls("prepare_owner_withdraw_wc")).toEqual([]);
  });

  it.each([
    ["a wallet that names itself", { ...LINKED, wallet: "the development test wallet" }, "Transaction sent via the development test wallet! TXID:"],
    ["a wallet without a name", LINKED, "Transaction sent via WalletConnect! TXID:"],
  ])("sends 546 satoshis and names %s", async (_what, linked, text) => {
    shell.answer("record_wallet_broadcast", { success: true });
    render(<Send linked={linked} />);
    await sendNow("0.00000546");
    expect(shell.calls("prepare_owner_withdraw_wc")[0]).toMatchObject({ amount: 546 });
    expect(screen.getByRole("status").textContent).toContain(text);
  });

  it("calls a broadcast whose answer was lost unknown, shows the history, and records it once the history lists it", async () => {
    signTransactionWith.mockRejectedValue(new BroadcastOutcomeUnknown(TXID, "Transaction signed and handed to the network, but no server confirmed it:\nTimeout"));
    shell.answer("get_wallet_transactions", historyWith("cd".repeat(32)));
    shell.answer("record_wallet_broadcast", { success: true });
    render(<Send linked={LINKED} />);
    await sendNow("0.5");
    const status = await screen.findByRole("status", { name: "Outcome unknown" });
    expect(status.textContent).toContain("The outcome of this payment is unknown");
    expect(status.textContent).toContain(TXID);
    await vi.waitFor(() => expect(status.textContent).toContain("The wallet history does not list it yet."));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(shell.calls("record_wallet_broadcast")).toEqual([]);
    // The form is emptied: sending again by mistake could pay twice.
    expect(screen.getByPlaceholderText("0.00000000")).toHaveProperty("value", "");
    shell.answer("get_wallet_transactions", historyWith(TXID));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Check again" })));
    await vi.waitFor(() => expect(screen.getByRole("status").textContent).toContain(`Transaction sent via WalletConnect! TXID: ${TXID}`));
    expect(shell.calls("record_wallet_broadcast")).toEqual([expect.objectContaining({ txid: TXID, amount: 50_000_000, memo: "WalletConnect withdrawal" })]);
  });

  it("keeps an approval whose answer was lost from being approved again, and closes it once the history lists it", async () => {
    signTransactionWith.mockRejectedValue(new BroadcastOutcomeUnknown(TXID, "no server confirmed it"));
    shell.answer("get_wallet_transactions", historyWith(TXID));
    shell.answer("record_wallet_broadcast", { success: true });
    const onApproved = vi.fn();
    render(<PendingPanel wispId="w1" pending={[SPEND]} linked={LINKED} sign={signTransactionWith} onApproved={onApproved} onRejected={() => {}} onRejectFailed={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    expect(screen.queryByRole("button", { name: "📱 Approve" })).toBeNull();
    await vi.waitFor(() => expect(onApproved).toHaveBeenCalledTimes(1));
    expect(shell.calls("record_wallet_broadcast")[0]).toMatchObject({ txid: TXID, toAddress: "bitcoincash:qpayee", amount: 3000 });
    expect(screen.getByRole("status").textContent).toContain("Transaction sent via WalletConnect!");
  });
});

describe("several pending spends", () => {
  it("are acted on at once: each spend's buttons follow only that spend", async () => {
    const second = { ...SPEND, tx_id: "wtx_2", outputs: [{ address: "bitcoincash:qother" }] };
    const inWallet = deferred<{ signedTransaction: string; signedTransactionHash: string }>();
    signTransactionWith.mockReturnValueOnce(inWallet.promise);
    const rejecting = deferred();
    shell.answer("reject_wallet_transaction", () => rejecting.promise);
    shell.answer("record_wallet_broadcast", { success: true });
    const onApproved = vi.fn();
    const onRejected = vi.fn();
    render(<PendingPanel wispId="w1" pending={[SPEND, second]} linked={LINKED} sign={signTransactionWith} onApproved={onApproved} onRejected={onRejected} onRejectFailed={() => {}} />);
    const [approveFirst] = screen.getAllByRole("button", { name: "📱 Approve" });
    await act(async () => fireEvent.click(approveFirst));
    // The first waits in the wallet; the second can still be rejected, and the first not clicked again.
    const [, rejectSecond] = screen.getAllByRole("button", { name: "✕" }) as HTMLButtonElement[];
    expect(rejectSecond.disabled).toBe(false);
    await act(async () => fireEvent.click(rejectSecond));
    expect(shell.calls("reject_wallet_transaction")).toEqual([{ userId: "alice", wispId: "w1", txId: "wtx_2", password: "pw" }]);
    expect(screen.getAllByRole("button", { name: "..." })).toHaveLength(2);
    fireEvent.click(screen.getAllByRole("button", { name: "..." })[0]);
    await act(async () => inWallet.resolve({ signedTransaction: "00", signedTransactionHash: TXID }));
    await act(async () => rejecting.resolve({ success: true }));
    expect(signTransactionWith).toHaveBeenCalledTimes(1);
    expect(onApproved).toHaveBeenCalledTimes(1);
    expect(onRejected).toHaveBeenCalledTimes(1);
    expect((screen.getByRole("button", { name: "✕" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("the pending panel's errors", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["a refused preparation", () => shell.answer("prepare_approve_tx_wc", { success: false, error: "Spend already settled" }), "Spend already settled"],
    ["a preparation without a transaction", () => shell.answer("prepare_approve_tx_wc", { success: true }), "Failed to prepare approval"],
    ["a refusal in the wallet", () => signTransactionWith.mockRejectedValue(new Error("User rejected the request")), "Rejected by wallet"],
    ["a command that fails in plain text", () => shell.fail("prepare_approve_tx_wc", "Backend not available"), "Approval failed"],
  ])("after %s, shows why for 8 seconds", async (_what, arrange, message) => {
    vi.useFakeTimers();
    arrange();
    render(<PendingPanel wispId="w1" pending={[SPEND]} linked={LINKED} sign={signTransactionWith} onApproved={() => {}} onRejected={() => {}} onRejectFailed={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    expect(screen.getByText(message)).toBeTruthy();
    act(() => vi.advanceTimersByTime(7999));
    expect(screen.getByText(message)).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText(message)).toBeNull();
  });

  it("asks for the owner's wallet for 5 seconds when the session holds no credentials", async () => {
    vi.useFakeTimers();
    fakeSession({ password: null });
    render(<PendingPanel wispId="w1" pending={[SPEND]} linked={LINKED} sign={signTransactionWith} onApproved={() => {}} onRejected={() => {}} onRejectFailed={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    const message = "Connect the wallet that owns this wisp to approve transactions";
    expect(screen.getByText(message)).toBeTruthy();
    expect(shell.calls("prepare_approve_tx_wc")).toEqual([]);
    act(() => vi.advanceTimersByTime(4999));
    expect(screen.getByText(message)).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText(message)).toBeNull();
  });

  it("a 5-second error followed by an 8-second one keeps the second for its full 8 seconds", async () => {
    vi.useFakeTimers();
    const session = fakeSession({ password: null });
    signTransactionWith.mockRejectedValue(new Error("Link timed out"));
    render(<PendingPanel wispId="w1" pending={[SPEND]} linked={LINKED} sign={signTransactionWith} onApproved={() => {}} onRejected={() => {}} onRejectFailed={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    act(() => vi.advanceTimersByTime(4000));
    session.setState({ password: "pw" });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    act(() => vi.advanceTimersByTime(7999));
    expect(screen.getByText("Link timed out")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("Link timed out")).toBeNull();
  });

  it("gives a second error its full time even when an earlier one was still counting down", async () => {
    vi.useFakeTimers();
    signTransactionWith.mockRejectedValueOnce(new Error("User rejected the request")).mockRejectedValueOnce(new Error("Link timed out"));
    render(<PendingPanel wispId="w1" pending={[SPEND]} linked={LINKED} sign={signTransactionWith} onApproved={() => {}} onRejected={() => {}} onRejectFailed={() => {}} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    act(() => vi.advanceTimersByTime(6000));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "📱 Approve" })));
    act(() => vi.advanceTimersByTime(7000));
    expect(screen.getByText("Link timed out")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByText("Link timed out")).toBeNull();
  });
});
