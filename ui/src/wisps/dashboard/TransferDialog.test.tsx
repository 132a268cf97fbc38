import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../../shared/records";
import { BroadcastOutcomeUnknown } from "../../services/walletLink/types";
import { fakeSession } from "../../test/fakePorts";
import { shell } from "../../test/fakeShell";
import { TransferDialog } from "./WalletActions";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
const signTransactionWith = vi.fn();
vi.mock("../../services/walletLink/ExternalWalletProvider", () => ({
  useExternalWallet: () => ({ sessions: [{ topic: "t1", address: "bitcoincash:qowner" }], signTransactionWith }),
}));
vi.mock("../../services/walletLink/ConnectWalletControl", () => ({ ConnectWalletControl: () => null }));

const NOVA = { wisp_id: "w1", name: "Nova", nft_category_id: "cc".repeat(32) } as Wisp;
const TXID = "ab".repeat(32);

beforeEach(() => {
  shell.reset();
  fakeSession();
  signTransactionWith.mockReset();
  shell.answer("prepare_transfer_wc", { success: true, wc_transaction: "{}", pending_transfer_id: "pt1" });
  shell.answer("finalize_transfer_wc", { success: true, recipient_address: "bitcoincash:qnew" });
});

describe("TransferDialog", () => {
  it.each([
    ["a refusal in the wallet", new Error("User rejected the request"), "Transfer failed: User rejected the request"],
    ["a broadcast whose answer was lost", new BroadcastOutcomeUnknown(TXID, "no server confirmed it"), `The outcome of the transfer is unknown: no server confirmed its transaction (TXID ${TXID})`],
  ])("after %s, says so and finalises nothing", async (_what, failure, message) => {
    signTransactionWith.mockRejectedValue(failure);
    const notify = vi.fn();
    const onDone = vi.fn();
    render(<TransferDialog wisp={NOVA} notify={notify} onClose={() => {}} onDone={onDone} />);
    fireEvent.change(screen.getByPlaceholderText("bitcoincash:qz..."), { target: { value: "bitcoincash:qnew" } });
    fireEvent.change(screen.getByPlaceholderText("02 or 03 followed by 64 hex characters"), { target: { value: "02" + "ab".repeat(32) } });
    fireEvent.click(screen.getByRole("checkbox"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Transfer Wisp" })));
    expect(notify.mock.calls[0][0]).toContain(message);
    expect(shell.calls("finalize_transfer_wc")).toEqual([]);
    expect(onDone).not.toHaveBeenCalled();
  });
});
