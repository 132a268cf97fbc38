import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { SignInScreen } from "../SignInScreen";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
vi.mock("../../shell/walletLink/externalWallet", () => ({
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

describe("wallet import", () => {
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
    fireEvent.click(screen.getByRole("button", { name: "Restore from IPFS" }));
    fireEvent.click(button("Scan Wallet"));
    fireEvent.click(button("🔗 Connect Wallet"));
    fireEvent.click(await screen.findByRole("button", { name: "🔍 Scan Wallet for Wisps" }));
    await screen.findByText("Found 3 Wisp(s)");
    type("Username of the account to import into", "bob");
    passwords("", "new password", "new password");
    fireEvent.click(button("Import from Wallet"));
    expect((await screen.findByTestId("message-box", {}, { timeout: 4000 })).textContent).toContain("1 Wisp(s) imported from wallet.");
    expect(shell.calls("import_from_wallet").map((a) => [a.userId, a.categoryId])).toEqual([
      ["bob", "c1"],
      ["bob", "c2"],
    ]);
    expect((screen.getByPlaceholderText("Enter your username") as HTMLInputElement).value).toBe("bob");
  });
});
