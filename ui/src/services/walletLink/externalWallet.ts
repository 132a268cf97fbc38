// The page's one link to the user's own wallets: the live sessions and the operations on them,
// and the road every wallet-signed spend takes: sign in the wallet, check what came back against
// what was prepared, broadcast it here, and hand back the transaction id computed from it.
//
// Which wallet answers: the real client over the relay when a project id is set; otherwise the
// test wallet, which only development mode and tests hand to the page; otherwise none, and
// pairing says which setting is missing.
import { writeTextFile } from "../../shell/os/fs";
import { broadcastTransaction, type OpenSocket } from "./broadcast";
import { chainSettings } from "./chainPeers";
import { checkSignedTransaction } from "./checkSigned";
import { createLocalWallet, dropStoredWalletKey, testWalletHandOver } from "./localWallet";
import { createRelayWallet } from "./relayWallet";
import { reviveTransactionJson } from "./transactionJson";
import { BroadcastOutcomeUnknown, type LinkSession, type SignedByWallet, type WalletLinkImpl } from "./types";
import { errorMessage } from "../../shared/errorText";

export const MODIFIED = "Wallet returned a modified transaction — refusing to broadcast.";
export const NO_PROJECT_ID = "No WalletConnect project ID is set. Enter one in Settings → 🔗 Wallet Link to connect a wallet.";

/** No wallet can be linked: every pairing fails with what is missing and where to set it. */
function createUnconfiguredLink(): WalletLinkImpl {
  const none = async () => {
    throw new Error("No wallet connected");
  };
  return {
    async init() {},
    async connect() {
      throw new Error(NO_PROJECT_ID);
    },
    async disconnect() {},
    sessions: () => [],
    onSessionsChange: () => () => {},
    getAddresses: none,
    signMessage: none,
    signTransaction: none,
    query: none,
  };
}

let impl: WalletLinkImpl | null = null;
/** Which wallet `impl` is: the relay project id, "test" or "none". */
let implFor = "";
const listeners = new Set<(sessions: LinkSession[]) => void>();

function link(): WalletLinkImpl {
  const { walletConnectProjectId, walletConnectRelay } = chainSettings();
  const wanted = walletConnectProjectId || (testWalletHandOver() ? "test" : "none");
  // A changed setting counts at once while no wallet is linked; linked wallets stay until restart.
  if (impl && (implFor === wanted || impl.sessions().length > 0)) return impl;
  // No key of the test wallet may stay in the page's storage, whichever link serves.
  dropStoredWalletKey();
  implFor = wanted;
  impl = walletConnectProjectId ? createRelayWallet(walletConnectProjectId, walletConnectRelay) : wanted === "test" ? createLocalWallet() : createUnconfiguredLink();
  impl.onSessionsChange((list) => listeners.forEach((l) => l(list)));
  return impl;
}

/** Creates the client once and restores the sessions it kept; fails with the client's creation error. */
export function initClient(): Promise<void> {
  return link().init();
}

/** Pairs a new wallet; the pairing URI goes to `onUri` while the wallet is asked. */
export function connect(onUri?: (uri: string) => void): Promise<LinkSession> {
  return link().connect(onUri);
}

/** Unlinks one wallet; an unknown topic does nothing, a failure at the relay is ignored. */
export async function disconnectSession(topic: string): Promise<void> {
  await link()
    .disconnect(topic)
    .catch(() => {});
}

/** Unlinks every wallet, one after the other. */
export async function disconnectAll(): Promise<void> {
  for (const s of link().sessions()) await disconnectSession(s.topic);
}

export const getAllSessions = (): LinkSession[] => link().sessions();

/** The first linked session, or null. */
export const getSession = (): LinkSession | null => getAllSessions()[0] ?? null;

/** Calls `listener` with the list of sessions after every change; gives the function that stops it. */
export function onSessionsChange(listener: (sessions: LinkSession[]) => void): () => void {
  link();
  listeners.add(listener);
  return () => void listeners.delete(listener);
}

/** The wallet's addresses (an entry may carry its public key); an empty list when the request fails. */
export function getAddresses(topic?: string) {
  return link().getAddresses(topic);
}

/** The wallet's signature (base64) of `message`; `userPrompt` is what the wallet shows. */
export function signMessage(message: string, userPrompt: string, topic?: string): Promise<string> {
  return link().signMessage(message, userPrompt, topic);
}

/** Asks the wallet a question without parameters; null when the request fails. */
async function query(method: string, topic?: string): Promise<unknown> {
  const wallet = link();
  if (!topic && wallet.sessions().length === 0) throw new Error("No wallet connected");
  if (topic && !wallet.sessions().some((s) => s.topic === topic)) throw new Error(`No session with topic ${topic}`);
  try {
    return await wallet.query(method, topic);
  } catch {
    return null;
  }
}

export const getTokens = (topic?: string) => query("bch_getTokens_V0", topic);
export const getBalance = (topic?: string) => query("bch_getBalance_V0", topic);

/**
 * Signs the prepared transaction in the wallet of `topic` (the first session when none is
 * given), checks the signed one against it, broadcasts it and gives the id of what went out.
 */
export async function signTransaction(prepared: string, topic?: string, openSocket?: OpenSocket): Promise<SignedByWallet> {
  const sessions = link().sessions();
  const session = topic ? sessions.find((s) => s.topic === topic) : sessions[0];
  if (!session) throw new Error(topic ? `No session with topic ${topic}` : "No wallet connected");
  JSON.parse(prepared);
  const revived = reviveTransactionJson(prepared) as { transaction?: never };
  console.log(`[WC] Sending transaction to wallet (topic: ${session.topic.slice(0, 8)}...) for signing...`);
  const answer = await link().signTransaction(prepared, session.topic);
  if (!answer || typeof answer.signedTransaction !== "string" || !answer.signedTransaction) throw new Error("Wallet did not return a signed transaction");
  const hex = answer.signedTransaction;
  console.log("[WC] Signed tx received:", answer.signedTransactionHash);
  try {
    localStorage.setItem("debug_signed_tx_hex", hex);
    localStorage.setItem("debug_signed_tx_time", new Date().toISOString());
  } catch {
    /* a diagnostic copy only */
  }
  const check = await checkSignedTransaction(hex, revived);
  console.log("[WC] Validation:", check.report);
  if (!check.valid) {
    console.log("[WC] Transaction validation FAILED — not broadcasting");
    throw new Error(`${MODIFIED}\n\nValidation report:\n${check.report}`);
  }
  // A diagnostic copy of what is about to go out; nothing reads it back, and a failure is no matter.
  await writeTextFile("signed-mint-tx.hex", hex, { baseDir: "AppLocalData" }).catch(() => {});
  console.log("[WC] Broadcasting signed transaction...");
  try {
    const txid = await broadcastTransaction(hex, chainSettings(), openSocket);
    console.log("[WC] Broadcast successful! txid:", txid);
    return { signedTransaction: hex, signedTransactionHash: txid };
  } catch (err) {
    const message = errorMessage(err);
    const diagnostics = [
      `Broadcast error: ${message}`,
      "",
      "Transaction validation:",
      check.report || "(no validation data)",
      "",
      `Full signed tx hex (${hex.length / 2} bytes):`,
      hex,
    ].join("\n");
    console.log("[WC] Broadcast failed with diagnostics:", diagnostics);
    if (err instanceof BroadcastOutcomeUnknown) {
      throw new BroadcastOutcomeUnknown(err.txid, `Transaction signed and handed to the network, but no server confirmed it:\n${diagnostics}`);
    }
    throw new Error(`Transaction signed but broadcast failed:\n${diagnostics}`);
  }
}

/** Tests: forget the link and its sessions. */
export function resetExternalWallet() {
  impl = null;
  implFor = "";
  listeners.clear();
}
