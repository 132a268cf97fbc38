import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { WalletSecurityDialog, type WalletSecurity } from "./WalletSecurityDialog";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const NOVA = { wisp_id: "w1", name: "Nova", recipient_address: "bitcoincash:znft", wallet_address: "bitcoincash:pnova" } as Wisp;
const ECHO = { wisp_id: "w2", name: "Echo", wallet_address: "bitcoincash:pecho" } as Wisp;
const SOL = { wisp_id: "w3", name: "Sol", wallet_address: "bitcoincash:psol" } as Wisp;
const NO_KEY: WalletSecurity = { addresses_with_keys: [], whitelists: {} };
const KEYED: WalletSecurity = { addresses_with_keys: ["bitcoincash:znft"], whitelists: { w1: [] } };

function Dialog({ isOpen = true, security = NO_KEY, onSave = () => {} }: { isOpen?: boolean; security?: WalletSecurity; onSave?: () => void }) {
  return (
    <WalletSecurityDialog isOpen={isOpen} wisp={NOVA} wisps={[NOVA, ECHO, SOL]} walletSecurity={security} onClose={() => {}} onSave={onSave} />
  );
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  shell.answer("save_owner_key", { success: true });
  shell.answer("import_seed_phrase", { success: true });
  shell.answer("update_whitelist", { success: true });
});

describe("WalletSecurityDialog", () => {
  it.each([
    ["a key with a trailing blank is sent as typed", "K1 ", [{ userId: "alice", nftAddress: "bitcoincash:znft", ownerWif: "K1 ", password: "pw" }]],
    ["a key of blanks only is not sent", "   ", []],
  ])("%s", async (_what, typed, sent) => {
    render(<Dialog />);
    fireEvent.click(screen.getByRole("button", { name: "WIF Key" }));
    fireEvent.change(screen.getByPlaceholderText("Enter WIF private key..."), { target: { value: typed } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(shell.calls("save_owner_key")).toEqual(sent);
  });

  it("sends the seed phrase without surrounding blanks and empties it after use", async () => {
    const onSave = vi.fn();
    render(<Dialog onSave={onSave} />);
    const area = screen.getByPlaceholderText("Enter your 12-word seed phrase from Cashonize...") as HTMLTextAreaElement;
    fireEvent.change(area, { target: { value: "  one two  " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Import from Seed Phrase" })));
    expect(shell.calls("import_seed_phrase")[0].seedPhrase).toBe("one two");
    expect(area.value).toBe("");
    expect(onSave).toHaveBeenCalled();
  });

  it("keeps a refused key for correcting, but never past the dialog's closing", async () => {
    shell.answer("save_owner_key", { success: false, error: "Invalid WIF private key" });
    const { rerender } = render(<Dialog />);
    fireEvent.click(screen.getByRole("button", { name: "WIF Key" }));
    fireEvent.change(screen.getByPlaceholderText("Enter WIF private key..."), { target: { value: "Kbad" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(screen.getByText("Invalid WIF private key")).toBeTruthy();
    expect((screen.getByPlaceholderText("Enter WIF private key...") as HTMLInputElement).value).toBe("Kbad");
    rerender(<Dialog isOpen={false} />);
    rerender(<Dialog />);
    expect((screen.getByPlaceholderText("Enter WIF private key...") as HTMLInputElement).value).toBe("");
  });

  it("edits the whitelist only with a stored key, ticking in order and undoing a failure", async () => {
    const { rerender } = render(<Dialog security={{ ...NO_KEY, whitelists: { w1: ["bitcoincash:pecho"] } }} />);
    expect(screen.getByText("Store owner key first to enable auto-send whitelist.")).toBeTruthy();
    expect(screen.queryByRole("checkbox")).toBeNull();
    rerender(<Dialog security={KEYED} />);
    const [echo, sol] = screen.getAllByRole("checkbox");
    await act(async () => fireEvent.click(sol));
    await act(async () => fireEvent.click(echo));
    expect(shell.calls("update_whitelist").map((c) => c.whitelist)).toEqual([["bitcoincash:psol"], ["bitcoincash:psol", "bitcoincash:pecho"]]);
    shell.fail("update_whitelist", "backend down");
    await act(async () => fireEvent.click(sol));
    expect((sol as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText("Failed to update whitelist")).toBeTruthy();
  });

  // A command's failure arrives as plain text; an answer's own reason is shown where there is one.
  it.each([
    ["save", "WIF Key", "Save", "save_owner_key", { success: false }, "Failed to save key"],
    ["save", "WIF Key", "Save", "save_owner_key", "Sidecar process terminated", "Failed to save key"],
    ["import", "Seed Phrase", "Import from Seed Phrase", "import_seed_phrase", { success: false, error: "Not a valid seed phrase" }, "Not a valid seed phrase"],
    ["import", "Seed Phrase", "Import from Seed Phrase", "import_seed_phrase", "Sidecar command 'import-seed-phrase' timed out after 60s", "Failed to import seed phrase"],
  ])("a failed %s (%j) reads as its own failure", async (_what, mode, button, cmd, outcome, message) => {
    if (typeof outcome === "string") shell.fail(cmd, outcome);
    else shell.answer(cmd, outcome);
    render(<Dialog />);
    fireEvent.click(screen.getByRole("button", { name: mode }));
    const field = screen.queryByPlaceholderText("Enter WIF private key...") ?? screen.getByPlaceholderText("Enter your 12-word seed phrase from Cashonize...");
    fireEvent.change(field, { target: { value: "K1" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: button })));
    expect(screen.getByText(message)).toBeTruthy();
  });

  it("a failed delete reads 'Failed to delete key'", async () => {
    shell.fail("delete_owner_key", "Sidecar not running");
    const onSave = vi.fn();
    render(<Dialog security={KEYED} onSave={onSave} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete" })));
    expect(screen.getByText("Failed to delete key")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
  });
});
