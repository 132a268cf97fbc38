import { useState } from "react";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeRoster, fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { TAB_START, useTabStore } from "../shell/tabs/tabStore";
import { DeleteWispDialog } from "./DeleteWispDialog";
import { DashboardTab } from "./dashboard/DashboardTab";
import { useRosterStore } from "./rosterStore";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const NOVA = { wisp_id: "w1", name: "Nova", ai_model: "gpt-5" } as Wisp;

const deleteButton = () => screen.getByRole("button", { name: /Delete Wisp|Deleting\.\.\./ }) as HTMLButtonElement;
const type = (placeholder: string, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });

/** The Dashboard, whose wisp cards open the dialog. */
function Dashboard() {
  const [target, setTarget] = useState<Wisp | null>(null);
  return (
    <>
      <DashboardTab roster={[NOVA]} onCreate={() => {}} onDelete={setTarget} onUpdateConfig={async () => {}} onWispsChange={() => {}} />
      {target && <DeleteWispDialog wisp={target} onClose={() => setTarget(null)} notify={alert} />}
    </>
  );
}

/** Opens the delete dialog for Nova from the Dashboard. */
function openDialog() {
  render(<Dashboard />);
  fireEvent.click(screen.getByText("☰ List"));
  fireEvent.click(screen.getByRole("button", { name: "Delete" }));
}

let alert: ReturnType<typeof vi.fn<(text: string) => void>>;

beforeEach(() => {
  shell.reset();
  localStorage.clear();
  fakeSession();
  fakeRoster([NOVA]);
  useTabStore.setState(TAB_START());
  useRosterStore.setState({ roster: [NOVA], rosterLoading: false, rosterError: null });
  shell.answer("list_wisps", []);
  // What the dialog tells through the app's message box; the page's own alert must stay unused.
  alert = vi.fn<(text: string) => void>();
  vi.stubGlobal("alert", vi.fn(() => {
    throw new Error("a bare alert was shown");
  }));
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("delete dialog", () => {
  it("names the wisp and focuses the password", () => {
    openDialog();
    const dialog = screen.getByRole("dialog", { name: "⚠️ Delete Wisp?" });
    expect(dialog.textContent).toContain(
      "Are you sure you want to delete Nova? This will permanently delete all of its data, including memory blocks, relationships, and cryptographic keys. This action cannot be undone.",
    );
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Master password"));
  });

  it.each([
    ["nothing typed", "", true],
    ["a wrong password", "pw2", true],
    ["the session's password", "pw", false],
  ])("'Delete Wisp' with %s: disabled %s", (_, typed, disabled) => {
    openDialog();
    type("Master password", typed);
    expect(deleteButton().disabled).toBe(disabled);
  });

  it.each([
    { when: "a sweep of 12,345 satoshis", answer: { success: true, swept_sats: 12_345 }, alerted: ["Swept 0.00012345 BCH before deletion."] },
    { when: "no sweep", answer: { success: true, swept_sats: 0 }, alerted: [] },
  ])("$when: tells the user, closes and loads the roster again in place", async ({ answer, alerted }) => {
    shell.answer("delete_wisp", answer);
    // The loading screen would unmount the signed-in frame: a click made meanwhile would be lost.
    const loading: boolean[] = [];
    const stop = useRosterStore.subscribe((s) => loading.push(s.rosterLoading));
    openDialog();
    type("Master password", "pw");
    await act(async () => fireEvent.click(deleteButton()));
    stop();
    expect(alert.mock.calls.map((c) => c[0])).toEqual(alerted);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.calls("list_wisps")).toEqual([{ userId: "alice", password: "pw" }]);
    expect(useRosterStore.getState().roster).toEqual([]);
    expect(loading).not.toContain(true);
  });

  it.each([
    { when: "a refusal", answer: { success: false, error: "Wallet locked" }, shown: "Failed to delete wisp: Wallet locked" },
    { when: "a failed call", fails: "Backend timed out", shown: "Error deleting wisp: Backend timed out" },
  ])("$when: stays open with why and with what was typed", async ({ answer, fails, shown }) => {
    if (fails) shell.fail("delete_wisp", fails);
    else shell.answer("delete_wisp", answer);
    openDialog();
    type("bitcoincash:q... (leave empty if no funds)", "");
    type("Master password", "pw");
    await act(async () => fireEvent.click(deleteButton()));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect((screen.getByPlaceholderText("Master password") as HTMLInputElement).value).toBe("pw");
    expect(alert).not.toHaveBeenCalled();
    expect(deleteButton().disabled).toBe(false);
  });

  it.each([
    ["a lost answer", () => shell.fail("delete_wisp", "Sidecar process terminated"), "Sidecar process terminated"],
    ["a kept wisp whose sweep timed out at the chain", () => shell.answer("delete_wisp", { success: false, error: "The wisp was kept: its wallet could not be swept. No chain server answered (timed out)" }), "No chain server answered"],
  ])("with a sweep address, %s is an unknown outcome shown with the wallet history, never a failure", async (_what, arrange, why) => {
    arrange();
    shell.answer("get_wallet_transactions", { success: true, transactions: [{ txid: "ab".repeat(32), amount: -9000, is_confirmed: false, confirmations: 0, counterparty: "bitcoincash:qz9" }], total_count: 1, has_more: false });
    openDialog();
    type("bitcoincash:q... (leave empty if no funds)", "bitcoincash:qz9");
    type("Master password", "pw");
    await act(async () => fireEvent.click(deleteButton()));
    const status = await screen.findByRole("status", { name: "Outcome unknown" });
    expect(status.textContent).toContain("The outcome of the sweep before deleting Nova is unknown");
    expect(status.textContent).toContain(why);
    await waitFor(() => expect(status.textContent).toContain("Newest in the wallet history: sent 0.00009000 BCH to bitcoincash:qz9, unconfirmed"));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByPlaceholderText("bitcoincash:q... (leave empty if no funds)")).toHaveProperty("value", "bitcoincash:qz9");
  });

  it.each([
    ["an empty address as null", "", null],
    ["a typed address as it is", "bitcoincash:qz9", "bitcoincash:qz9"],
  ])("sends %s", async (_, typed, sent) => {
    const answer = deferred();
    shell.answer("delete_wisp", () => answer.promise);
    openDialog();
    type("bitcoincash:q... (leave empty if no funds)", typed);
    type("Master password", "pw");
    fireEvent.click(deleteButton());
    expect(deleteButton().textContent).toBe("Deleting...");
    expect(deleteButton().disabled).toBe(true);
    await act(async () => answer.resolve({ success: true }));
    expect(shell.calls("delete_wisp")).toEqual([{ userId: "alice", wispId: "w1", password: "pw", sweepAddress: sent }]);
  });

  it("Cancel closes without deleting, and the fields start empty next time", () => {
    openDialog();
    type("Master password", "pw");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect((screen.getByPlaceholderText("Master password") as HTMLInputElement).value).toBe("");
    expect(shell.calls("delete_wisp")).toEqual([]);
  });

  describe("a wisp with a wallet", () => {
    const RICH = { ...NOVA, wallet_address: "bitcoincash:qwisp" } as Wisp;
    const openFor = (w: Wisp) => render(<DeleteWispDialog wisp={w} onClose={() => {}} notify={alert} />);
    const lossBox = () => screen.queryByRole("checkbox") as HTMLInputElement | null;

    it.each([
      { when: "holds 0.01 BCH", info: { success: true, balance_sats: 1_000_000 }, shown: "Wallet balance: 0.01000000 BCH", loss: "Delete without sweeping: I accept that 0.01000000 BCH will be lost." },
      { when: "has a balance that cannot be read", fails: "Electrum servers unreachable", shown: "Wallet balance: could not be read.", loss: "Delete without sweeping: I accept that any funds in the wallet will be lost." },
      { when: "is empty", info: { success: true, balance_sats: 0 }, shown: "Wallet balance: 0.00000000 BCH", loss: null },
    ])("that $when: shows the balance and asks for a sweep address or the loss accepted", async ({ info, fails, shown, loss }) => {
      if (fails) shell.fail("get_wallet_info", fails);
      else shell.answer("get_wallet_info", info);
      openFor(RICH);
      type("Master password", "pw");
      expect(deleteButton().disabled).toBe(true);
      // The line says "Checking..." until the balance is read: wait for the answer, not the line.
      await waitFor(() => expect(screen.getByLabelText("Wallet balance").textContent).toContain(shown));
      expect(shell.calls("get_wallet_info")).toEqual([{ userId: "alice", wispId: "w1", password: "pw" }]);
      if (loss === null) {
        expect(lossBox()).toBeNull();
        expect(deleteButton().disabled).toBe(false);
        return;
      }
      expect(screen.getByText(loss)).toBeTruthy();
      expect(deleteButton().disabled).toBe(true);
      fireEvent.click(lossBox()!);
      expect(deleteButton().disabled).toBe(false);
      fireEvent.click(lossBox()!);
      // An address is asked for: the field no longer says it may stay empty.
      expect(screen.queryByPlaceholderText("bitcoincash:q... (leave empty if no funds)")).toBeNull();
      type("bitcoincash:q...", "bitcoincash:qz9");
      expect(lossBox()).toBeNull();
      expect(deleteButton().disabled).toBe(false);
    });

    it.each([
      { when: "no owner key is stored", keys: [], noted: true },
      { when: "its owner key is stored", keys: ["bitcoincash:znova"], noted: false },
    ])("minted with an owner and $when: says up front whether the sweep needs the key", async ({ keys, noted }) => {
      shell.answer("get_wallet_info", { success: true, balance_sats: 5000 });
      shell.answer("get_wallet_security", { success: true, addresses_with_keys: keys, whitelists: {} });
      openFor({ ...RICH, wallet_owner_pubkey: "02" + "ab".repeat(32), recipient_address: "bitcoincash:znova" } as Wisp);
      await waitFor(() => expect(screen.getByLabelText("Wallet balance").textContent).toContain("0.00005000"));
      const note = "Sweeping Nova's wallet needs its owner key, which is not stored.";
      if (noted) await waitFor(() => expect(screen.getByRole("note").textContent).toContain(note));
      else await waitFor(() => expect(shell.calls("get_wallet_security")).toHaveLength(1));
      if (noted) expect(screen.getByRole("note").textContent).toContain('"Private Key" on the back of the wisp\'s card');
      else expect(screen.queryByText(new RegExp(note))).toBeNull();
    });

    it("with money and the loss accepted, deletes without a sweep address", async () => {
      shell.answer("get_wallet_info", { success: true, balance_sats: 5000 });
      shell.answer("delete_wisp", { success: true });
      openFor(RICH);
      type("Master password", "pw");
      fireEvent.click(await screen.findByRole("checkbox"));
      await act(async () => fireEvent.click(deleteButton()));
      expect(shell.calls("delete_wisp")).toEqual([{ userId: "alice", wispId: "w1", password: "pw", sweepAddress: null }]);
    });
  });
});
