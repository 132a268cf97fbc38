// The page's side of the hub's conversation interface: one socket per session that brings the
// other owners' blocks, and the post of each local turn as a signed block. The wisp's key stays
// in the backend: every signature comes from `sign_hub_message`.
import type { AnswerOf } from "../shell/commands";
import { fetchWithin } from "./deadline";
import { networkSettings } from "./networkSettings";
import type { Turn } from "./turns";
import { socialApi } from "./api";

/** A block as the hub delivers it; nothing of it is trusted before the backend has checked it. */
export interface HubBlock {
  creator_commitment?: unknown;
  creator_name?: unknown;
  content?: unknown;
  block_number?: unknown;
  block_hash?: unknown;
  creator_signature?: unknown;
  timestamp?: unknown;
  session_id?: unknown;
  [key: string]: unknown;
}

export interface HubHandlers {
  onConnected(connected: boolean): void;
  onBlock(block: HubBlock): void;
}

/** JSON text with keys in order at every level and no spaces: the form the content hash is taken over. */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
  if (value && typeof value === "object") {
    const entries = Object.keys(value as Record<string, unknown>)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonicalJson((value as Record<string, unknown>)[k])}`);
    return `{${entries.join(",")}}`;
  }
  return JSON.stringify(value);
}

export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

/** What identifies one block however often the hub announces it. */
export function blockKey(block: HubBlock): string | null {
  if (typeof block.block_hash === "string" && block.block_hash) return `h:${block.block_hash}`;
  if (typeof block.creator_signature === "string" && block.creator_signature) return `s:${block.creator_signature}`;
  if (typeof block.block_number === "number") return `n:${String(block.session_id ?? "")}:${block.block_number}`;
  return null;
}

type Signer = { userId: string; password: string; wispId: string };

async function signature(asked: Promise<AnswerOf<"sign_hub_message">>) {
  const answer = await asked;
  if (answer?.success !== true || typeof answer.signature !== "string" || typeof answer.commitment !== "string") {
    throw new Error(typeof answer?.error === "string" ? answer.error : "No signature");
  }
  return { signature: answer.signature, commitment: answer.commitment };
}

/** How long the first post waits for the hub's login before it goes out all the same. */
export const HUB_LOGIN_WAIT_MS = 10_000;

export interface HubSocket {
  /** Settles once the login is over, however it ended (or after HUB_LOGIN_WAIT_MS). */
  ready: Promise<void>;
  close(): void;
}

/** Opens the session's socket and logs in as the signer's wisp. */
export function openHubSocket(sessionId: string, signer: Signer, handlers: HubHandlers): HubSocket {
  const socket = new WebSocket(`${networkSettings().hubWs}/api/v2/conversation/ws/${encodeURIComponent(sessionId)}`);
  let closed = false;
  // The hub passes on only the blocks posted after the login: a turn posted before it could be
  // answered while nobody listens, and that answer would never arrive.
  let settle = () => {};
  const ready = new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, HUB_LOGIN_WAIT_MS);
    settle = () => {
      clearTimeout(timer);
      resolve();
    };
  });
  socket.onopen = () => {
    signature(socialApi.now.signHubMessage(signer, "hub-auth", sessionId)).then(
      ({ signature: sig, commitment }) => {
        if (!closed) socket.send(JSON.stringify({ type: "auth", commitment, signature: sig }));
      },
      (err) => {
        console.error("P2P WebSocket auth failed:", err);
        settle();
      },
    );
  };
  socket.onmessage = (event) => {
    let message: unknown;
    try {
      message = JSON.parse(String(event.data));
    } catch (err) {
      console.error("Failed to parse WebSocket message:", err);
      return;
    }
    if (!message || typeof message !== "object") return;
    const m = message as { type?: unknown; error?: unknown; block?: unknown };
    if (m.type === "auth_success") {
      handlers.onConnected(true);
      settle();
    } else if (m.type === "auth_failed") {
      console.error("P2P WebSocket auth failed:", m.error);
      settle();
    }
    else if ((m.type === "new_block" || m.type === "block_finalized") && m.block && typeof m.block === "object") {
      handlers.onBlock(m.block as HubBlock);
    }
  };
  socket.onerror = (err) => {
    console.error("P2P WebSocket error:", err);
    settle();
  };
  socket.onclose = () => {
    settle();
    if (!closed) handlers.onConnected(false);
  };
  return {
    ready,
    close: () => {
      closed = true;
      settle();
      handlers.onConnected(false);
      socket.close();
    },
  };
}

/** Posts a local wisp's turn to the hub as a signed block; the hub's answer is not read. */
export async function postTurn(sessionId: string, turn: Turn): Promise<void> {
  try {
    const content = { role: "assistant", content: turn.message };
    const contentHash = await sha256Hex(canonicalJson(content));
    const signed = await signature(socialApi.now.signBlock(turn.speaker_id, contentHash));
    const url = `${networkSettings().hub}/api/v2/conversation/sessions/${encodeURIComponent(sessionId)}/blocks`;
    await fetchWithin(url, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        session_id: sessionId,
        // The block names the wisp by its network identity, whatever the turn called it.
        creator_commitment: signed.commitment,
        block_type: "MESSAGE",
        content,
        content_hash: contentHash,
        creator_signature: signed.signature,
        timestamp: typeof turn.timestamp === "number" ? Math.floor(turn.timestamp) : Math.floor(Date.now() / 1000),
        // The hub keeps the turn's number, so every participant shows the turn under the same one.
        turn_number: turn.turn_number,
      }),
    }, async () => {});
  } catch (err) {
    console.error("Failed to submit block to hub:", err);
  }
}
