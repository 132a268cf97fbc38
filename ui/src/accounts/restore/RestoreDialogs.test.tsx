import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, shell } from "../../test/fakeShell";
import { SignInScreen } from "../SignInScreen";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
vi.mock("../../services/walletLink/externalWallet", () => ({
  getSession: () => ({ topic: "t1", address: "bitcoincash:qowner0123456789" }),
  connect: vi.fn(),
  signMessage: vi.fn(async () => "SIG"),
}));

const type = (placeholder: string, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

function passwords(old: string, next: string, confirm: string) {
  if (old) type("Master password you used to log in", old);
  type("Master password for this device", next);
  type("Confirm master password", confirm);
}

beforeEach(() => {
  shell.reset();
  render(<SignInScreen onLogin={async () => {}} onCreateAccount={() => {}} error={null} />);
});

describe("file restore", () => {
  beforeEach(async () => {
    shell.answer("plugin:dialog|open", "/home/u/alice.wisp-backup");
    fireEvent.click(screen.getByRole("button", { name: "Restore from Local File" }));
    fireEvent.click(button("Browse"));
    await waitFor(() => expect((screen.getByPlaceholderText("No file selected") as HTMLInputElement).value).toBe("/home/u/alice.wisp-backup"));
  });

  it.each([
    ["a mismatching confirmation", "longenough1", "longenough2", "Master passwords do not match."],
    ["a 7-character password", "short77", "short77", "Master password must be at least 8 characters."],
  ])("refuses %s before any call", async (_, next, confirm, message) => {
    passwords("old pass", next, confirm);
    fireEvent.click(button("🔗 Connect Wallet"));
    await screen.findByText(/Wallet verified/);
    fireEvent.click(button("Restore Account"));
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(shell.calls("import_account_backup")).toEqual([]);
  });

  it("needs the wallet's proof, restores under _restore and fills in the sign-in form", async () => {
    shell.answer("import_account_backup", { success: true, imported_count: 2, skipped_count: 0, user_id: "alice" });
    passwords("old pass", "new password", "new password");
    expect(button("Restore Account").disabled).toBe(true);
    fireEvent.click(button("🔗 Connect Wallet"));
    await screen.findByText(/Wallet verified/);
    fireEvent.click(button("Restore Account"));
    expect((await screen.findByTestId("message-box")).textContent).toContain("Account restored successfully!");
    expect(shell.calls("import_account_backup")).toEqual([
      { userId: "_restore", importPath: "/home/u/alice.wisp-backup", importPassword: "old pass", masterPassword: "new password", walletSig: "SIG", walletAddress: "bitcoincash:qowner0123456789" },
    ]);
    expect((screen.getByPlaceholderText("Enter your username") as HTMLInputElement).value).toBe("alice");
    expect((screen.getByPlaceholderText("Enter your master password") as HTMLInputElement).value).toBe("new password");
  });
});

describe("a restore whose wisp another account here holds", () => {
  it("says so beside the counts, naming the wisp and that account", async () => {
    shell.answer("plugin:dialog|open", "/home/u/alice.wisp-backup");
    shell.answer("import_account_backup", { success: true, imported_count: 0, skipped_count: 1, user_id: "alice2", held_elsewhere: [{ wisp_name: "Ada", user_id: "alice" }] });
    fireEvent.click(screen.getByRole("button", { name: "Restore from Local File" }));
    fireEvent.click(button("Browse"));
    await waitFor(() => expect((screen.getByPlaceholderText("No file selected") as HTMLInputElement).value).toBe("/home/u/alice.wisp-backup"));
    passwords("old pass", "new password", "new password");
    fireEvent.click(button("🔗 Connect Wallet"));
    await screen.findByText(/Wallet verified/);
    fireEvent.click(button("Restore Account"));
    const box = (await screen.findByTestId("message-box")).textContent;
    expect(box).toContain("0 Wisp(s) imported, 1 skipped.");
    expect(box).toContain('Ada was not restored: it belongs to the account "alice" on this computer');
  });
});

describe("file restore's Cancel", () => {
  it("keeps the chosen file and the passwords for the next opening", async () => {
    shell.answer("plugin:dialog|open", "/home/u/alice.wisp-backup");
    fireEvent.click(screen.getByRole("button", { name: "Restore from Local File" }));
    fireEvent.click(button("Browse"));
    await waitFor(() => expect((screen.getByPlaceholderText("No file selected") as HTMLInputElement).value).toBe("/home/u/alice.wisp-backup"));
    passwords("old pass", "new password", "new passwore");
    fireEvent.click(button("Cancel"));
    expect(screen.queryByPlaceholderText("No file selected")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Restore from Local File" }));
    const value = (placeholder: string) => (screen.getByPlaceholderText(placeholder) as HTMLInputElement).value;
    expect([value("No file selected"), value("Master password you used to log in"), value("Master password for this device"), value("Confirm master password")]).toEqual([
      "/home/u/alice.wisp-backup",
      "old pass",
      "new password",
      "new passwore",
    ]);
  });
});

describe("wallet import", () => {
  /** Scans the wallet, expects `found` wisps and imports the new ones into "bob". */
  async function importScanned(found: number) {
    fireEvent.click(screen.getByRole("button", { name: "Restore from IPFS" }));
    fireEvent.click(button("Scan Wallet"));
    fireEvent.click(button("🔗 Connect Wallet"));
    fireEvent.click(await screen.findByRole("button", { name: "🔍 Scan Wallet for Wisps" }));
    await screen.findByText(`Found ${found} Wisp(s)`);
    type("Username of the account to import into", "bob");
    passwords("", "new password", "new password");
    fireEvent.click(button("Import from Wallet"));
  }

  it("shows a bar and the steps, naming the wisp being imported", async () => {
    shell.answer("scan_wallet", { success: true, wisps: [{ wisp_id: "a", wisp_name: "Ada", category_id: "c1" }, { wisp_id: "b", wisp_name: "Bea", category_id: "c2" }] });
    shell.answer("create_user_account", { success: true });
    const first = deferred();
    shell.answer("import_from_wallet", () => first.promise);
    await importScanned(2);
    const progress = await screen.findByLabelText("Import progress");
    expect(within(progress).getByRole("progressbar").getAttribute("aria-valuenow")).toBe("30");
    expect([...progress.querySelectorAll("li")].map((li) => li.textContent)).toEqual(["⬇️ Downloading (1/2) — Ada...", "○ Done — sign in with your master password"]);
    await act(async () => first.reject("Network down"));
  });

  it("imports into the account the user names, counting only the successes", async () => {
    shell.answer("scan_wallet", {
      success: true,
      wisps: [
        { wisp_id: "a", wisp_name: "Ada", category_id: "c1" },
        { wisp_id: "b", wisp_name: "Bea", category_id: "c2" },
        { wisp_id: "c", wisp_name: "Cy", category_id: "c3", already_imported: true },
      ],
    });
    shell.answer("create_user_account", { success: false, error: "User already exists" });
    shell.answer("import_from_wallet", ({ categoryId }: Record<string, unknown>) => (categoryId === "c1" ? { success: true } : Promise.reject("Network down")));
    await importScanned(3);
    expect((await screen.findByTestId("message-box")).textContent).toContain("1 Wisp(s) imported from wallet.");
    expect(shell.calls("import_from_wallet").map((a) => [a.userId, a.categoryId])).toEqual([
      ["bob", "c1"],
      ["bob", "c2"],
    ]);
    expect((screen.getByPlaceholderText("Enter your username") as HTMLInputElement).value).toBe("bob");
  });
});
