// Sending a signed transaction to the network: each Electrum server in turn over WebSocket
// (JSON-RPC 2.0), then the explorer's push endpoint. The transaction id is computed here from the
// transaction itself; a server that names another id is not believed, and "already known" means
// the transaction is out there already, which is success. A server that was handed the
// transaction and then gave no usable answer may have passed it on: when no server took it for
// certain and one of them may have, the outcome is unknown, never a failure.
import { loadLibauth } from "./checkSigned";
import { toHex } from "./transactionJson";
import { BroadcastOutcomeUnknown } from "./types";

export interface ChainPeers {
  electrum: string[];
  explorer: string;
}

export interface SocketLike {
  onopen: (() => void) | null;
  onmessage: ((e: { data: unknown }) => void) | null;
  onerror: (() => void) | null;
  onclose: (() => void) | null;
  send(data: string): void;
  close(): void;
}
export type OpenSocket = (url: string) => SocketLike;
export type Post = (url: string, body: string) => Promise<{ ok: boolean; text: () => Promise<string> }>;

const TIMEOUT_MS = 15_000;
const ALREADY_KNOWN = /already (known|in (the )?(mempool|block ?chain))|txn-already/i;

export async function localTxid(hex: string): Promise<string> {
  const la = await loadLibauth();
  return toHex(la.hashTransactionUiOrder(la.hexToBin(hex)));
}

const log = (...parts: unknown[]) => console.log(...parts);

/** A failed broadcast attempt; `mayHaveArrived` once the transaction was handed over unanswered. */
class AttemptFailed extends Error {
  constructor(
    message: string,
    readonly mayHaveArrived: boolean,
  ) {
    super(message);
  }
}

export function broadcastViaElectrum(hex: string, url: string, openSocket: OpenSocket = (u) => new WebSocket(u) as unknown as SocketLike): Promise<string> {
  return new Promise((resolve, reject) => {
    let done = false;
    // From the broadcast request on, a lost answer leaves the transaction's fate open.
    let handedOver = false;
    let socket: SocketLike;
    const finish = (fn: () => void) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      try {
        socket.close();
      } catch {
        /* already closed */
      }
      fn();
    };
    const timer = setTimeout(() => finish(() => reject(new AttemptFailed(`Timeout connecting to ${url}`, handedOver))), TIMEOUT_MS);
    try {
      socket = openSocket(url);
    } catch {
      clearTimeout(timer);
      reject(new Error(`WebSocket error connecting to ${url}`));
      return;
    }
    socket.onopen = () => socket.send(JSON.stringify({ jsonrpc: "2.0", method: "server.version", params: ["Wisps", "1.4"], id: 1 }));
    socket.onerror = () => finish(() => reject(new AttemptFailed(`WebSocket error connecting to ${url}`, handedOver)));
    // A connection that drops before the answer may or may not have delivered the transaction:
    // this server's answer is unknown, and the caller tries the next.
    socket.onclose = () => finish(() => reject(new AttemptFailed(`WebSocket error connecting to ${url}`, handedOver)));
    socket.onmessage = (e) => {
      let msg: { id?: unknown; result?: unknown; error?: { message?: unknown } | null };
      try {
        msg = JSON.parse(String(e.data));
      } catch {
        finish(() => reject(new AttemptFailed(`Invalid response from ${url}`, handedOver)));
        return;
      }
      if (msg.id === 1) {
        handedOver = true;
        socket.send(JSON.stringify({ jsonrpc: "2.0", method: "blockchain.transaction.broadcast", params: [hex], id: 2 }));
      } else if (msg.id === 2) {
        finish(() => {
          if (msg.error) reject(new AttemptFailed(typeof msg.error.message === "string" ? msg.error.message : JSON.stringify(msg.error), false));
          else if (typeof msg.result === "string" && msg.result.length === 64) resolve(msg.result);
          // Not an id: the server's own words, whatever they mean for the transaction.
          else reject(new AttemptFailed(typeof msg.result === "string" ? msg.result : JSON.stringify(msg.result) ?? String(msg.result), true));
        });
      }
    };
  });
}

async function viaExplorer(hex: string, url: string, post: Post): Promise<string> {
  let body: { data?: { transaction_hash?: unknown }; context?: { error?: unknown }; error?: unknown };
  let ok: boolean;
  try {
    const response = await post(url, JSON.stringify({ data: hex }));
    ok = response.ok;
    body = JSON.parse(await response.text());
  } catch (err) {
    // Posted, but no readable answer: the explorer may have taken it.
    throw new AttemptFailed(err instanceof Error ? err.message : String(err), true);
  }
  const hash = body?.data?.transaction_hash;
  if (!ok || typeof hash !== "string") {
    const why = body?.context?.error ?? body?.error;
    // A refusal in words is a refusal; a success without an id says nothing either way.
    throw new AttemptFailed(typeof why === "string" && why ? why : "REST broadcast failed", ok);
  }
  return hash;
}

const defaultPost: Post = (url, body) => fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body });

/**
 * The transaction id, computed here, once a peer has taken the transaction. Fails with
 * `BroadcastOutcomeUnknown` when no peer took it for certain but one may have.
 */
export async function broadcastTransaction(hex: string, peers: ChainPeers, openSocket?: OpenSocket, post: Post = defaultPost): Promise<string> {
  const txid = await localTxid(hex);
  const accepted = (claimed: string) => {
    if (claimed.toLowerCase() !== txid) throw new AttemptFailed(`The server answered transaction id ${claimed}, but this transaction's id is ${txid}`, true);
    return txid;
  };
  let uncertain = false;
  const failure = (err: unknown) => {
    const e = err instanceof Error ? err : new Error(String(err));
    if (e instanceof AttemptFailed && e.mayHaveArrived) uncertain = true;
    return e;
  };
  let lastServerError: Error | null = null;
  for (const url of peers.electrum) {
    try {
      return accepted(await broadcastViaElectrum(hex, url, openSocket));
    } catch (err) {
      const e = failure(err);
      if (ALREADY_KNOWN.test(e.message)) return txid;
      log(`[WC] Broadcast via ${url} failed:`, e.message);
      lastServerError = e;
      // The network refuses the transaction itself: no server can have taken it.
      if (e.message.includes("mandatory-script") || e.message.includes("scriptpubkey")) throw new Error(e.message);
    }
  }
  log("[WC] Trying REST API fallback...");
  try {
    return accepted(await viaExplorer(hex, peers.explorer, post));
  } catch (err) {
    const e = failure(err);
    if (ALREADY_KNOWN.test(e.message)) return txid;
    log("[WC] REST broadcast failed:", e.message);
    const chosen = lastServerError && !lastServerError.message.includes("Timeout") && !lastServerError.message.includes("WebSocket error") ? lastServerError : e;
    if (uncertain) throw new BroadcastOutcomeUnknown(txid, chosen.message);
    throw new Error(chosen.message);
  }
}
