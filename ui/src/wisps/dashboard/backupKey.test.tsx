import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import type { Wisp } from "../../shared/records";
import { LINK_SETTINGS_KEY } from "../../shell/linkSettings";
import { BACKUP_KEY_MESSAGE } from "../../shell/settings";
import { proveWallet } from "../../services/walletLink/WalletProof";
import { signMessage } from "../../services/walletLink/externalWallet";
import { fakeSession } from "../../test/fakePorts";
import { shell } from "../../test/fakeShell";
import { IpfsBackupDialog } from "../card/IpfsBackupDialog";
import { DEFAULT_AUTO_SYNC, useIpfsBackup } from "./useIpfsBackup";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);
vi.mock("../../services/walletLink/externalWallet", () => ({
  getSession: () => ({ topic: "t1", address: "bitcoincash:qowner" }),
  connect: vi.fn(),
  signMessage: vi.fn(async () => "SIG"),
}));

beforeEach(() => {
  shell.reset();
  fakeSession();
  localStorage.clear();
  vi.mocked(signMessage).mockClear();
  shell.answer("export_account_backup_ipfs", { success: true, wisp_count: 1, ipfs_cid: "bafy" });
  shell.answer("sync_wisp_to_ipfs_backup", { success: true, ipfs_cid: "bafy2" });
});
afterEach(() => localStorage.clear());

/** The messages the wallet was asked to sign: by a restore's proof, the account's IPFS backup and a wisp's. */
async function signedTexts() {
  await proveWallet(() => {});
  const { result } = renderHook(() =>
    useIpfsBackup({ userId: "alice", password: "pw", pinata: "yes", autoSync: DEFAULT_AUTO_SYNC, notify: () => {} }),
  );
  await act(() => result.current.run(true));
  render(<IpfsBackupDialog wisp={{ wisp_id: "w1", name: "Nova" } as Wisp} onClose={() => {}} />);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Backup to IPFS" })));
  return vi.mocked(signMessage).mock.calls.map((c) => c[0]);
}

// A backup is keyed by the signature of this text: a restore that signs another cannot open it.
describe("the backup-key message a backup and its restore sign", () => {
  it.each([
    { when: "by default", stored: null, signed: BACKUP_KEY_MESSAGE },
    { when: "set for this installation", stored: "Our own backup key", signed: "Our own backup key" },
  ])("is the same for both, $when", async ({ stored, signed }) => {
    if (stored) localStorage.setItem(LINK_SETTINGS_KEY, JSON.stringify({ backupKeyMessage: stored }));
    expect(await signedTexts()).toEqual([signed, signed, signed]);
  });
});
