// Turns of a peer-to-peer conversation and the texts built for its commands.
import type { Connection, Wisp } from "../shared/records";
import { cutForSpeech, shortenLongWords, withoutImages, withoutPreamble } from "../shared/replyText";
import type { HubBlock } from "./hub";

export { imagesIn } from "../shared/replyText";

export interface Turn {
  speaker_id: string;
  speaker_name: string;
  message: string;
  voice_model: string;
  turn_number: number;
  conversation_id: string;
  is_final: boolean;
  timestamp: number;
}

export interface AttachedFile {
  name: string;
  path: string;
  data: string;
  type: "text";
}

/** A turn from a backend answer; none when it is not one. */
export function readTurn(value: unknown): Turn | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.speaker_id !== "string" || typeof v.message !== "string") return null;
  return {
    speaker_id: v.speaker_id,
    speaker_name: typeof v.speaker_name === "string" ? v.speaker_name : "",
    message: v.message,
    voice_model: typeof v.voice_model === "string" ? v.voice_model : "",
    turn_number: typeof v.turn_number === "number" ? v.turn_number : 0,
    conversation_id: typeof v.conversation_id === "string" ? v.conversation_id : "",
    is_final: v.is_final !== false,
    timestamp: typeof v.timestamp === "number" ? v.timestamp : Date.now() / 1000,
  };
}

export const turnKey = (t: Turn) => `${t.conversation_id}-${t.turn_number}`;

export function userTurn(userId: string, message: string, conversationId: string): Turn {
  return {
    speaker_id: userId,
    speaker_name: "You",
    message,
    voice_model: "",
    turn_number: 0,
    conversation_id: conversationId,
    is_final: false,
    timestamp: Date.now() / 1000,
  };
}

/**
 * A turn from a hub block the backend has checked. The hub (or whoever logs in to it) chooses a
 * block's `creator_name`, and the signature does not cover it: the speaker is named by the name
 * recorded for the verified connection (`recorded`), and the text is the one the backend checked
 * against the signature, never what the hub says beside it.
 */
export function blockTurn(block: HubBlock, conversationId: string, recorded: { name?: string; message?: string; turnNumber?: number }): Turn {
  const content = block.content && typeof block.content === "object" ? (block.content as Record<string, unknown>).content : undefined;
  return {
    speaker_id: String(block.creator_commitment ?? ""),
    speaker_name: recorded.name || "Remote",
    message: recorded.message ?? (typeof content === "string" ? content : ""),
    voice_model: "",
    // The hub numbers blocks across all its sessions; the conversation's own number, when the
    // backend recorded the turn, runs on with this side's turns instead of repeating theirs.
    turn_number: recorded.turnNumber ?? (typeof block.block_number === "number" ? block.block_number : 0),
    conversation_id: conversationId,
    is_final: true,
    timestamp: typeof block.timestamp === "number" ? block.timestamp : Date.now() / 1000,
  };
}

/** Whether a command's answer says it succeeded. */
export const succeeded = (a: unknown) => !!a && typeof a === "object" && (a as { success?: unknown }).success === true;

export const localList = (selected: Wisp[]) => selected.map((w) => w.wisp_id).join(",");

/** The invited connections as the conversation commands take them, leaving out the selected wisps' own. */
export function remoteText(invited: string[], connections: Connection[], selected: Wisp[]): string {
  const own = new Set(selected.map((w) => w.commitment).filter(Boolean));
  return JSON.stringify(
    invited
      .filter((c) => !own.has(c))
      .map((c) => {
        const conn = connections.find((x) => x.commitment === c);
        return { commitment: c, name: conn?.name || "Unknown", public_key: null };
      }),
  );
}

/** The message sent: the input, then each attached file between its markers. */
export function composeMessage(input: string, files: AttachedFile[]): string {
  if (files.length === 0) return input;
  let text = input ? `${input}\n` : "";
  for (const f of files) text += `\n\n---FILE: ${f.name}---\n${f.data}\n---END FILE---\n`;
  return text;
}

/** The text shown for a turn: without thinking notes, lead-in markers, an opening plan and images. */
export function cleanTurnText(raw: string): string {
  return withoutImages(withoutPreamble(raw))
    .replace(/\[(?:image|img)[^\]]*\]/gi, "")
    .replace(/\(\s*\)/g, "")
    .trim();
}

/** What is spoken: long hexadecimal words and cash addresses shortened, at most 4000 characters. */
export function speechText(cleaned: string): string {
  return cutForSpeech(shortenLongWords(cleaned, { wholeWords: true }));
}
