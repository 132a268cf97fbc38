import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { IpfsSourcePicker, useIpfsSource, type IpfsSourceTexts } from "./IpfsSource";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const TEXTS: IpfsSourceTexts = {
  modes: { jwt: "Pinata", cid: "CID", scan: "Wallet" },
  tokenLabel: "Token",
  list: "List",
  listing: "Listing...",
  backupDetails: (b) => `${b.sizeBytes} bytes`,
  cidPlaceholder: "Qm...",
  connectFirst: "Connect first",
  scanFailed: (detail) => `Scan failed: ${detail}`,
  allImported: " — all here",
};
const PROOF = { signature: "SIG", address: "bitcoincash:qme" };

function Harness({ texts = TEXTS }: { texts?: IpfsSourceTexts }) {
  const source = useIpfsSource("alice");
  return (
    <>
      <IpfsSourcePicker source={source} texts={texts} proof={PROOF} running={false} />
      <span data-testid="chosen">{source.cidToRestore ?? "none"}</span>
      {source.message && <p role="status">{source.message}</p>}
    </>
  );
}

beforeEach(() => shell.reset());

describe("the IPFS source of a restore", () => {
  it.each([
    { answer: { success: true, backups: [{ cid: "bafy1", name: "a", size_bytes: 10 }, { cid: "bafy2", size_bytes: 20 }] }, chosen: "bafy1", status: null },
    { answer: { success: true, backups: [] }, chosen: "none", status: "No Wisps backups found in this Pinata account." },
    { answer: { success: false, error: "Invalid token" }, chosen: "none", status: "Invalid token" },
  ])("a Pinata listing chooses its first backup or says why there is none ($chosen)", async ({ answer, chosen, status }) => {
    shell.answer("list_account_backups_pinata", answer);
    render(<Harness />);
    fireEvent.change(screen.getByPlaceholderText("eyJhbGciOiJIUzI1NiIs..."), { target: { value: " tok " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "List" })));
    expect(shell.calls("list_account_backups_pinata")).toEqual([{ userId: "_restore", pinataJwt: "tok" }]);
    expect(screen.getByTestId("chosen").textContent).toBe(chosen);
    expect(screen.queryByRole("status")?.textContent ?? null).toBe(status);
  });

  it("a typed CID is the one restored, trimmed", () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "CID" }));
    fireEvent.change(screen.getByPlaceholderText("Qm..."), { target: { value: " bafyX " } });
    expect(screen.getByTestId("chosen").textContent).toBe("bafyX");
  });

  it.each([
    { answer: { success: true, wisps: [{ category_id: "c1", wisp_name: "Ada", already_imported: true }] }, shown: "Found 1 Wisp(s) — all here" },
    { answer: { success: false, error: "peer down" }, shown: "Scan failed: peer down" },
  ])("a wallet scan lists the wallet's wisps or says why not ($shown)", async ({ answer, shown }) => {
    shell.answer("scan_wallet", answer);
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Wallet" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "🔍 Scan Wallet for Wisps" })));
    expect(shell.calls("scan_wallet")).toEqual([{ userId: "alice", walletAddress: "bitcoincash:qme" }]);
    expect(screen.getByText(shown)).toBeTruthy();
  });
});
