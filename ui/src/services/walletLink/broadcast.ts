// Sending a signed transaction to the network: each Electrum server in turn over WebSocket
// (JSON-RPC 2.0), then the explorer's push endpoint. The transaction id is computed here from the
// transaction itself; a server that names another id is not believed, and "already known" means
// the transaction is out there already, which is success.
import { loadLibauth } from "./checkSigned";
import { toHex } from "./transactionJson";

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

export function broadcastViaElectrum(hex: string, url: string, openSocket: OpenSocket = (u) => new WebSocket(u) as unknown as SocketLike): Promise<string> {
  return new Promise((resolve, reject) => {
    let done = false;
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
    const timer = setTimeout(() => finish(() => reject(new Error(`Timeout connecting to ${url}`))), TIMEOUT_MS);
    try {
      socket = openSocket(url);
    } catch {
      clearTimeout(timer);
      reject(new Error(`WebSocket error connecting to ${url}`));
      return;
    }
    socket.onopen = () => socket.send(JSON.stringify({ jsonrpc: "2.0", method: "server.version", params: ["Wisps", "1.4"], id: 1 }));
    socket.onerror = () => finish(() => reject(new Error(`WebSocket error connecting to ${url}`)));
    // A connection that drops before the answer may or may not have delivered the transaction:
    // this server's answer is unknown, and the caller tries the next.
    socket.onclose = () => finish(() => reject(new Error(`WebSocket error connecting to ${url}`)));
    socket.onmessage = (e) => {
      let msg: { id?: unknown; result?: unknown; error?: { message?: unknown } | null };
      try {
        msg = JSON.parse(String(e.data));
      } catch {
        finish(() => reject(new Error(`Invalid response from ${url}`)));
        return;
      }
      if (msg.id === 1) {
        socket.send(JSON.stringify({ jsonrpc: "2.0", method: "blockchain.transaction.broadcast", params: [hex], id: 2 }));
      } else if (msg.id === 2) {
        finish(() => {
          if (msg.error) reject(new Error(typeof msg.error.message === "string" ? msg.error.message : JSON.stringify(msg.error)));
          else if (typeof msg.result === "string" && msg.result.length === 64) resolve(msg.result);
          else reject(new Error(`Invalid transaction id from ${url}: ${JSON.stringify(msg.result)}`));
        });
      }
    };
  });
}

async function viaExplorer(hex: string, url: string, post: Post): Promise<string> {
  const response = await post(url, JSON.stringify({ data: hex }));
  const body = JSON.parse(await response.text()) as { data?: { transaction_hash?: unknown }; context?: { error?: unknown }; error?: unknown };
  const hash = body?.data?.transaction_hash;
  if (!response.ok || typeof hash !== "string") {
    const why = body?.context?.error ?? body?.error;
    throw new Error(typeof why === "string" && why ? why : "REST broadcast failed");
  }
  return hash;
}

const defaultPost: Post = (url, body) => fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body });

/** The transaction id, computed here, once a peer has taken the transaction. */
export async function broadcastTransaction(hex: string, peers: ChainPeers, openSocket?: OpenSocket, post: Post = defaultPost): Promise<string> {
  const txid = await localTxid(hex);
  const accepted = (claimed: string) => {
    if (claimed.toLowerCase() !== txid) throw new Error(`The server answered transaction id ${claimed}, but this transaction's id is ${txid}`);
    return txid;
  };
  let lastServerError: Error | null = null;
  for (const url of peers.electrum) {
    try {
      return accepted(await broadcastViaElectrum(hex, url, openSocket));
    } catch (err) {
      const e = err instanceof Error ? err : new Error(String(err));
      if (ALREADY_KNOWN.test(e.message)) return txid;
      log(`[WC] Broadcast via ${url} failed:`, e.message);
      lastServerError = e;
      if (e.message.includes("mandatory-script") || e.message.includes("scriptpubkey")) throw e;
    }
  }
  log("[WC] Trying REST API fallback...");
  try {
    return accepted(await viaExplorer(hex, peers.explorer, post));
  } catch (err) {
    const e = err instanceof Error ? err : new Error(String(err));
    if (ALREADY_KNOWN.test(e.message)) return txid;
    log("[WC] REST broadcast failed:", e.message);
    if (lastServerError && !lastServerError.message.includes("Timeout") && !lastServerError.message.includes("WebSocket error")) throw lastServerError;
    throw e;
  }
}
