import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { HISTORY_REFRESH_MS, TransactionHistory, confirmationBadge, transactionTypeStyle } from "./TransactionHistory";
import { useWalletCacheStore } from "./walletCacheStore";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const tx = (n: number, confirmations = 0) => ({ txid: `t${n}`, tx_type: "deposit", amount: n, fee: 0, is_confirmed: confirmations > 0, confirmations });
const page = (from: number, count: number, total: number, confirmations = 0) => ({
  success: true,
  transactions: Array.from({ length: count }, (_, i) => tx(from + i, confirmations)),
  total_count: total,
  has_more: from + count < total,
});

beforeEach(() => {
  shell.reset();
  useWalletCacheStore.setState({ wallets: {} });
  fakeSession();
});

describe("TransactionHistory", () => {
  it.each([
    [{ is_confirmed: true, confirmations: 0 }, "Unconfirmed"],
    [{ is_confirmed: false, confirmations: 9 }, "Unconfirmed"],
    [{ is_confirmed: true, confirmations: 1 }, "1 confirmation"],
    [{ is_confirmed: true, confirmations: 2 }, "2 confirmations"],
    [{ is_confirmed: true, confirmations: 4 }, "4 confirmations"],
    [{ is_confirmed: true, confirmations: 6 }, "6 confirmed"],
  ])("badges %j as %s", (t, label) => {
    expect(confirmationBadge(t).label).toBe(label);
  });

  it.each([
    ["deposit", "Received"],
    ["withdrawal", "Sent"],
    ["wisp_spend", "Wisp Spend"],
    ["swap", "Transaction"],
  ])("labels %s as %s", (type, label) => {
    expect(transactionTypeStyle(type).label).toBe(label);
  });

  it("shows five, then more, then loads the next page; a refresh tick keeps only the first page", async () => {
    vi.useFakeTimers();
    try {
      shell.answer("get_wallet_transactions", ({ offset }: Record<string, unknown>) => (offset === 0 ? page(0, 20, 25) : page(20, 5, 25)));
      render(<TransactionHistory wispId="w1" />);
      await act(async () => vi.advanceTimersByTimeAsync(0));
      fireEvent.click(screen.getByRole("button", { name: /Transaction History/ }));
      expect(screen.getByText("(25 transactions)")).toBeTruthy();
      expect(screen.getAllByRole("listitem")).toHaveLength(5);
      fireEvent.click(screen.getByRole("button", { name: "Show More (15 remaining)" }));
      fireEvent.click(screen.getByRole("button", { name: "Show All" }));
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load More from Server" })));
      fireEvent.click(screen.getByRole("button", { name: "Show More (5 remaining)" }));
      expect(screen.getAllByRole("listitem")).toHaveLength(25);
      expect(useWalletCacheStore.getState().getWalletData("w1")?.transactions).toHaveLength(25);
      await act(async () => vi.advanceTimersByTimeAsync(HISTORY_REFRESH_MS));
      expect(shell.calls("get_wallet_transactions").map((c) => c.offset)).toEqual([0, 20, 0]);
      expect(screen.getAllByRole("listitem")).toHaveLength(20);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the backend's newest-first order: the newest on top, a further page below", async () => {
    // The backend answers newest first: 7, 6, 5 … then the older 2, 1.
    const newestFirst = (from: number, count: number, total: number) => ({ ...page(0, 0, total), transactions: Array.from({ length: count }, (_, i) => tx(from - i)), has_more: from - count > 0 });
    shell.answer("get_wallet_transactions", ({ offset }: Record<string, unknown>) => (offset === 0 ? newestFirst(7, 5, 7) : newestFirst(2, 2, 7)));
    render(<TransactionHistory wispId="w1" />);
    fireEvent.click(screen.getByRole("button", { name: /Transaction History/ }));
    const amounts = () => screen.getAllByRole("listitem").map((li) => Number(li.querySelector(".font-mono")?.textContent?.replace(/[^0-9]/g, "")));
    await vi.waitFor(() => expect(amounts()).toEqual([7, 6, 5, 4, 3]));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Load More from Server" })));
    fireEvent.click(screen.getByRole("button", { name: "Show All" }));
    expect(amounts()).toEqual([7, 6, 5, 4, 3, 2, 1]);
  });

  it("does not fetch again when the wisp's cache entry is removed", async () => {
    shell.answer("get_wallet_transactions", page(1, 2, 2, 6));
    render(<TransactionHistory wispId="w1" />);
    fireEvent.click(screen.getByRole("button", { name: /Transaction History/ }));
    await screen.findAllByRole("listitem");
    act(() => useWalletCacheStore.getState().invalidateCache("w1"));
    await act(async () => {});
    expect(shell.calls("get_wallet_transactions")).toHaveLength(1);
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
  });

  it("starts from the cache and shows a failure without losing the list", async () => {
    useWalletCacheStore.getState().setTransactions("w1", [tx(1, 6)], 1, false);
    shell.answer("get_wallet_transactions", { success: false, error: "backend down" });
    render(<TransactionHistory wispId="w1" />);
    fireEvent.click(screen.getByRole("button", { name: /Transaction History/ }));
    expect(shell.calls("get_wallet_transactions")).toEqual([]);
    expect(screen.getByText("(1 transactions)")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh" })));
    expect(screen.getByText("backend down")).toBeTruthy();
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    expect(useWalletCacheStore.getState().getWalletData("w1")?.error).toBe("backend down");
  });
});
