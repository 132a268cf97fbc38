import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { IpfsBackupDialog } from "./BackupDialogs";

const linked = vi.hoisted(() => ({ address: null as string | null }));
vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
vi.mock("../../services/walletLink/externalWallet", () => ({
  getSession: () => (linked.address ? { topic: "t1", address: linked.address } : null),
  onSessionsChange: () => () => {},
}));

describe("the IPFS backup says what a restore will need", () => {
  it.each([
    { when: "a wallet is connected: the password and that wallet", address: "bitcoincash:qowner", says: "To restore it you will need your master password and this wallet, which signs the backup: bitcoincash:qowner. No other wallet can open it." },
    { when: "no wallet is connected: the password alone", address: null, says: "To restore it you will need your master password. No wallet is connected, so the backup is not tied to a wallet." },
  ])("$when", ({ address, says }) => {
    linked.address = address;
    render(<IpfsBackupDialog running={false} lastSync={null} onBackup={() => {}} onClose={() => {}} />);
    expect(screen.getByLabelText("Restore needs").textContent).toBe(says);
  });
});
