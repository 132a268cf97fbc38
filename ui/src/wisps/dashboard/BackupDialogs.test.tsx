import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { FileBackupDialog, IpfsBackupDialog } from "./BackupDialogs";

const linked = vi.hoisted(() => ({ address: null as string | null }));
vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
vi.mock("../../services/walletLink/externalWallet", () => ({
  getSession: () => (linked.address ? { topic: "t1", address: linked.address } : null),
  onSessionsChange: () => () => {},
}));

describe("the IPFS backup says what a restore will need", () => {
  it.each([
    { when: "a wallet is connected: the password and that wallet", address: "bitcoincash:qowner", says: "To restore it you will need your master password and this wallet, which signs the backup: bitcoincash:qowner. No other wallet can open it. A backup opens with the master password it was made with, even after that password is changed." },
    { when: "no wallet is connected: the password alone", address: null, says: "To restore it you will need your master password. No wallet is connected, so the backup is not tied to a wallet. A backup opens with the master password it was made with, even after that password is changed." },
  ])("$when", ({ address, says }) => {
    linked.address = address;
    render(<IpfsBackupDialog running={false} lastSync={null} onBackup={() => {}} onClose={() => {}} />);
    expect(screen.getByLabelText("Restore needs").textContent).toBe(says);
  });
});

describe("the file backup says what a restore will need", () => {
  it.each([
    { when: "a wallet is connected", address: "bitcoincash:qowner" },
    { when: "no wallet is connected", address: null },
  ])("the password alone, and no wallet, whether or not $when", ({ address }) => {
    linked.address = address;
    render(<FileBackupDialog notify={() => {}} onClose={() => {}} />);
    expect(screen.getByLabelText("Restore needs").textContent).toBe(
      "To restore it you will need your master password. A backup file is not tied to a wallet: the restore asks for a signature, which any wallet you connect can give. A backup opens with the master password it was made with, even after that password is changed.",
    );
  });
});
