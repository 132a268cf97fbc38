import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LinkSession } from "../../services/walletLink/types";
import { fakeModelCatalog, fakeSession } from "../../test/fakePorts";
import { shell } from "../../test/fakeShell";
import { CreateWispWizard } from "./CreateWispWizard";
import { BroadcastOutcomeUnknown } from "../../services/walletLink/types";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const KEY = "02" + "ab".repeat(32);
const ADDRESS = "bitcoincash:qqowneraddress0000000000000000000000000";
const TXID = "cd".repeat(32);

const link = {
  sessions: [] as LinkSession[],
  recoveringPubkey: false,
  connecting: false,
  error: null,
  wcUri: null,
  connect: vi.fn(),
  disconnect: vi.fn(),
  disconnectSession: vi.fn(),
  getSessionForWisp: vi.fn((_key: string): LinkSession | null => null),
  signTransactionWith: vi.fn(),
};
const signTransactionWith = link.signTransactionWith;
vi.mock("../../services/walletLink/ExternalWalletProvider", () => ({ useExternalWallet: () => link }));
// The cropper needs a real picture engine; here a picked picture and its crop are given.
vi.mock("../avatar/picture", async (original) => ({
  ...(await original<typeof import("../avatar/picture")>()),
  pickPicture: vi.fn(async () => ({ path: "/pics/me.png", url: "asset://localhost/%2Fpics%2Fme.png" })),
  cropToSquarePng: vi.fn(async () => "BASE64PNG"),
}));
vi.mock("../avatar/CropDialog", () => ({
  CropDialog: ({ onConfirm, confirmLabel }: { onConfirm: (a: object) => void; confirmLabel: string }) => (
    <button onClick={() => onConfirm({ x: 0, y: 0, width: 600, height: 600 })}>{confirmLabel}</button>
  ),
}));

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const fill = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const alerts = () => screen.queryAllByRole("alert").map((a) => a.textContent);

function connect(publicKey?: string) {
  link.sessions = [{ topic: "t1", address: ADDRESS, publicKey, publicKeySource: publicKey ? "wallet" : undefined }];
}

async function renderWizard(onWispsChange = vi.fn(), onClose = vi.fn()) {
  const view = render(<CreateWispWizard isOpen onClose={onClose} onWispsChange={onWispsChange} />);
  await act(async () => {});
  return { ...view, onWispsChange, onClose };
}

/** Fills steps 1 to 4 and arrives on the confirmation. */
async function toConfirm() {
  fill("Wisp Name *", "Nova");
  fill("Genesis Prompt *", "A curious explorer.");
  fireEvent.click(button("Next"));
  fireEvent.click(button("Next"));
  fireEvent.click(button("Next"));
  await act(async () => fireEvent.click(button("Upload Avatar Image")));
  await act(async () => fireEvent.click(button("Apply Crop")));
  fireEvent.click(button("Next"));
  expect(screen.getByText(/Step 5 of 5/)).toBeTruthy();
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  fakeModelCatalog();
  connect(KEY);
  link.recoveringPubkey = false;
  signTransactionWith.mockReset();
  signTransactionWith.mockResolvedValue({ signedTransaction: "00", signedTransactionHash: TXID });
  shell.answer("get_configured_api_keys", { providers: ["pinata_jwt"] });
  shell.answer("save_cropped_avatar", "/tmp/wisps_avatars/cropped_1.png");
  shell.answer("prepare_wisp_mint", { pending_id: "p1", wisp_id: "w1", wc_transaction: '{"transaction":{}}' });
  shell.answer("finalize_wisp_mint", { wisp_id: "w1" });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("one press of Next, one step", () => {
  // Each press starts on a step whose checks pass, so an extra step taken would not be stopped by them.
  const ways: [string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>][] = [
    ["a double click", (user) => user.dblClick(button("Next"))],
    ["a triple click", (user) => user.tripleClick(button("Next"))],
    ["Enter held down on the button", async (user) => {
      button("Next").focus();
      await user.keyboard("{Enter>4/}");
    }],
  ];

  it.each(ways)("%s on step 1 goes to step 2 only", async (_, press) => {
    const user = userEvent.setup();
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    await press(user);
    expect(screen.getByText(/Step 2 of 5/)).toBeTruthy();
    expect(alerts()).toEqual([]);
  });

  it.each(ways)("%s on step 4 shows the confirmation and mints nothing", async (_, press) => {
    const user = userEvent.setup();
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    for (let i = 0; i < 3; i++) await user.click(button("Next"));
    await act(async () => fireEvent.click(button("Upload Avatar Image")));
    await act(async () => fireEvent.click(button("Apply Crop")));
    await press(user);
    await act(async () => {});
    expect(screen.getByText(/Step 5 of 5/)).toBeTruthy();
    expect(shell.calls("prepare_wisp_mint")).toEqual([]);
  });

  it("single clicks still walk every step, and Back walks back", async () => {
    const user = userEvent.setup();
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    for (const n of [2, 3, 4]) {
      await user.click(button("Next"));
      expect(screen.getByText(new RegExp(`Step ${n} of 5`))).toBeTruthy();
    }
    await user.click(button("Back"));
    expect(screen.getByText(/Step 3 of 5/)).toBeTruthy();
  });
});

describe("step checks", () => {
  it("the first step needs a name and a genesis prompt", async () => {
    await renderWizard();
    fill("Wisp Name *", "   ");
    fireEvent.click(button("Next"));
    expect(screen.getByText("Name is required")).toBeTruthy();
    expect(screen.getByText("Genesis prompt is required")).toBeTruthy();
    expect(screen.getByText(/Step 1 of 5/)).toBeTruthy();
  });

  it.each([
    ["no wallet", null, "", "Please connect your wallet first"],
    ["no key", "", "", "BCH public key is required for Wisp wallet and NFT minting"],
    ["an uncompressed key", "", "04" + "ab".repeat(32), "Must be compressed public key (02... or 03... + 64 hex chars)"],
    ["a key typed with a leading space", "", ` ${KEY}`, null],
  ])("the owner key step with %s", async (_, walletKey, typed, problem) => {
    if (walletKey === null) link.sessions = [];
    else connect(undefined);
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    if (typed) fill("Your BCH Public Key *", typed);
    fireEvent.click(button("Next"));
    if (problem) expect(alerts()).toContain(problem);
    else expect(screen.getByText(/Step 4 of 5/)).toBeTruthy();
  });

  it("the wallet's key fills the field, read-only, until 'Use a different key'", async () => {
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    const field = screen.getByLabelText(/Your BCH Public Key/) as HTMLInputElement;
    expect([field.value, field.readOnly]).toEqual([KEY, true]);
    expect(screen.getByText("(provided by wallet)")).toBeTruthy();
    fireEvent.click(button("Use a different key"));
    expect([field.value, field.readOnly]).toEqual(["", false]);
  });

  it.each([
    ["Pinata not configured, no avatar: only the Pinata message", { providers: [] }, "Pinata IPFS API key is required. Please configure it in Settings first."],
    ["a failed Pinata check counts as not configured", null, "Pinata IPFS API key is required. Please configure it in Settings first."],
    ["Pinata configured, no avatar", { providers: ["pinata_jwt"] }, "Avatar is required. Please upload an image."],
  ])("the avatar step: %s", async (_, keys, message) => {
    if (keys) shell.answer("get_configured_api_keys", keys);
    else shell.fail("get_configured_api_keys", "locked");
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    expect(alerts()).toEqual([message]);
  });

  it("a step's message goes as soon as its problem is mended: the wallet connected, the picture added", async () => {
    link.sessions = [];
    const { rerender } = await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    expect(alerts()).toEqual(["Please connect your wallet first"]);
    connect(KEY);
    rerender(<CreateWispWizard isOpen onClose={vi.fn()} onWispsChange={vi.fn()} />);
    await act(async () => {});
    expect(alerts()).toEqual([]);
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    expect(alerts()).toEqual(["Avatar is required. Please upload an image."]);
    await act(async () => fireEvent.click(button("Upload Avatar Image")));
    await act(async () => fireEvent.click(button("Apply Crop")));
    expect(alerts()).toEqual([]);
  });

  it("a picture that is too large is refused before the cropper opens", async () => {
    const picture = await import("../avatar/picture");
    vi.mocked(picture.pickPicture).mockResolvedValueOnce({ problem: "The picture is too large (50.0 MB). Choose one of at most 20.0 MB." });
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    for (let i = 0; i < 3; i++) fireEvent.click(button("Next"));
    await act(async () => fireEvent.click(button("Upload Avatar Image")));
    expect(alerts()).toEqual(["The picture is too large (50.0 MB). Choose one of at most 20.0 MB."]);
    expect(screen.queryByRole("button", { name: "Apply Crop" })).toBeNull();
    expect(shell.calls("save_cropped_avatar")).toEqual([]);
  });
});

describe("models and voices", () => {
  it("a provider brings its default model, and a loaded catalogue's default replaces it", async () => {
    const catalogue = fakeModelCatalog();
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    fireEvent.click(button("Next"));
    fill("AI Provider", "anthropic");
    expect((screen.getByLabelText("AI Model") as HTMLSelectElement).value).toBe("claude-sonnet-4-6-20260217");
    act(() =>
      catalogue.setState({
        isLoaded: true,
        providers: [{ value: "anthropic", label: "Anthropic" }],
        getModelsForProvider: () => [{ value: "claude-new", label: "Claude New" }],
        getDefaultModel: () => "claude-new",
      }),
    );
    expect((screen.getByLabelText("AI Model") as HTMLSelectElement).value).toBe("claude-new");
  });

  it("a voice provider brings its default voice, named with its gender", async () => {
    await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "Hi");
    fireEvent.click(button("Next"));
    expect(screen.queryByRole("option", { name: "Custom Voices (local)" })).toBeNull();
    fill("Voice Provider", "openai");
    expect(button("Alloy (female)")).toBeTruthy();
    fill("Voice Provider", "elevenlabs");
    expect(button("Default")).toBeTruthy();
  });
});

describe("minting", () => {
  it("prepares with the trimmed key and the wallet's address, signs, finalises and celebrates; Done reloads the roster", async () => {
    connect(undefined);
    const { onWispsChange, onClose } = await renderWizard();
    fill("Wisp Name *", "Nova");
    fill("Genesis Prompt *", "A curious explorer.");
    fireEvent.click(button("Next"));
    fireEvent.click(button("Next"));
    fill("Your BCH Public Key *", `  ${KEY} `);
    fireEvent.click(button("Next"));
    await act(async () => fireEvent.click(button("Upload Avatar Image")));
    await act(async () => fireEvent.click(button("Apply Crop")));
    fireEvent.click(button("Next"));
    // The review and the minted card name the voice, not its stored code.
    expect(screen.getByText("Kokoro: Heart")).toBeTruthy();
    await act(async () => fireEvent.click(button("Create & Mint Wisp")));
    expect(screen.getByText("Voice: Heart")).toBeTruthy();

    expect(shell.calls("save_cropped_avatar")).toEqual([{ base64Data: "BASE64PNG" }]);
    expect(shell.calls("prepare_wisp_mint")).toEqual([
      {
        userId: "alice", name: "Nova", genesisPrompt: "A curious explorer.", aiProvider: "ollama", aiModel: "deepseek-r1:8b",
        voiceModel: "kokoro:af_heart", ownerPubkey: KEY, userAddress: ADDRESS, password: "pw", encryptGenesis: false,
        favoriteColor: "#00ff88", avatarFile: "/tmp/wisps_avatars/cropped_1.png", generateAvatar: false, avatarStyle: "cyberpunk",
      },
    ]);
    expect(signTransactionWith).toHaveBeenCalledWith("t1", '{"transaction":{}}');
    expect(shell.calls("finalize_wisp_mint")).toEqual([{ userId: "alice", pendingId: "p1", mintTxid: TXID, password: "pw" }]);
    expect(screen.getByText("Wisp Minted!")).toBeTruthy();
    expect(onWispsChange).not.toHaveBeenCalled();
    fireEvent.click(button("Done"));
    expect(onWispsChange).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalled();
  });

  it("a broadcast mint whose finalisation failed is finalised again, never prepared (and paid) twice", async () => {
    shell.fail("finalize_wisp_mint", "Backend not running");
    await renderWizard();
    await toConfirm();
    await act(async () => fireEvent.click(button("Create & Mint Wisp")));
    expect(alerts()).toContain("Failed to create Wisp: Backend not running");

    shell.answer("finalize_wisp_mint", { wisp_id: "w1" });
    await act(async () => fireEvent.click(button("Finish Minting")));
    expect(shell.calls("prepare_wisp_mint")).toHaveLength(1);
    expect(signTransactionWith).toHaveBeenCalledTimes(1);
    expect(shell.calls("finalize_wisp_mint")).toHaveLength(2);
    expect(screen.getByText("Wisp Minted!")).toBeTruthy();
  });

  it("a mint whose broadcast answer was lost is unknown, not failed, and is finished rather than paid again", async () => {
    signTransactionWith.mockRejectedValue(new BroadcastOutcomeUnknown(TXID, "no server confirmed it"));
    await renderWizard();
    await toConfirm();
    await act(async () => fireEvent.click(button("Create & Mint Wisp")));
    expect(alerts().join()).toContain(`The outcome of the mint is unknown: no server confirmed its transaction (TXID ${TXID})`);
    expect(alerts().join()).not.toContain("Failed");
    await act(async () => fireEvent.click(button("Finish Minting")));
    expect(shell.calls("prepare_wisp_mint")).toHaveLength(1);
    expect(shell.calls("finalize_wisp_mint")).toEqual([{ userId: "alice", pendingId: "p1", mintTxid: TXID, password: "pw" }]);
  });

  it("closing after a paid but unfinished mint keeps it, so reopening finishes it", async () => {
    shell.fail("finalize_wisp_mint", "Backend not running");
    const { rerender, onWispsChange, onClose } = await renderWizard();
    await toConfirm();
    await act(async () => fireEvent.click(button("Create & Mint Wisp")));
    fireEvent.click(button("Cancel"));
    rerender(<CreateWispWizard isOpen={false} onClose={onClose} onWispsChange={onWispsChange} />);
    rerender(<CreateWispWizard isOpen onClose={onClose} onWispsChange={onWispsChange} />);
    expect(button("Finish Minting")).toBeTruthy();
  });

  it.each([
    ["a wallet that refuses", () => signTransactionWith.mockRejectedValue(new Error("User rejected the request")), "Transaction rejected by wallet"],
    [
      "a failed broadcast, shown without the transaction's hex",
      () =>
        signTransactionWith.mockRejectedValue(
          new Error("Transaction signed but broadcast failed:\nBroadcast error: no peer\n\nTransaction validation:\nok\n\nFull signed tx hex (2 bytes):\nbeef"),
        ),
      "Transaction signed but broadcast failed:\nBroadcast error: no peer\n\nTransaction validation:\nok",
    ],
    ["a wallet without a hash", () => signTransactionWith.mockResolvedValue({ signedTransaction: "00" }), "Failed to create Wisp: Wallet did not return a transaction hash"],
  ])("%s: says why, stays on step 5, and Cancel closes without reloading", async (_, arrange, message) => {
    arrange();
    const { onWispsChange, onClose } = await renderWizard();
    await toConfirm();
    await act(async () => fireEvent.click(button("Create & Mint Wisp")));
    expect(alerts()).toContain(message);
    expect(shell.calls("finalize_wisp_mint")).toEqual([]);
    fireEvent.click(button("Cancel"));
    expect(onWispsChange).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });

  it("without a wallet the mint button is disabled and says why", async () => {
    await renderWizard();
    await toConfirm();
    link.sessions = [];
    fireEvent.click(button("Back"));
    fireEvent.click(button("Next"));
    expect(button("Create & Mint Wisp").disabled).toBe(true);
    expect(button("Create & Mint Wisp").title).toBe("Connect your wallet first");
  });
});
