// The turns and tool calls of a group conversation as the page reads them, and the activity line
// drawn from them. Everything here is plain data: the engine keeps the state.
import type { Wisp } from "../shared/records";
import { speechText } from "./replyText";

export const DEFAULT_COLOR = "#8B5CF6";

export interface Turn {
  conversation_id?: unknown;
  turn_number?: unknown;
  speaker_id?: unknown;
  speaker_name?: unknown;
  message?: unknown;
  timestamp?: unknown;
  next_speaker_id?: unknown;
  tool_calls?: unknown;
}

export interface GroupMessage {
  id: string;
  speakerId: string;
  speakerName: string;
  content: string;
  timestamp: number;
  turnNumber: number;
  isUser: boolean;
}

export interface ToolCall {
  action_type: string;
  timestamp: number;
  speakerId: string;
  status: string;
  input: unknown;
  result: unknown;
  messageId?: string;
}

export type GroupStage = { stage: "idle" | "processing" | "generating_tts" | "playing"; name?: string; id?: string };

/** A speaker's next turn while it is prepared ahead: asked for, its sound being made, or ready to show. */
export interface Pipeline {
  status: "idle" | "processing" | "generating_tts" | "ready";
  turn: Turn | null;
  audioPath: string | null;
  name: string;
}

/** A turn read defensively: anything the page cannot use reads as absent. */
export function readTurn(value: unknown): Turn | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Turn) : null;
}
export const str = (v: unknown) => (typeof v === "string" ? v : "");
export const int = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The id of a turn's message: its conversation and its number. */
export const turnId = (turn: Turn, conversationId: string | null) => `${str(turn.conversation_id) || conversationId}-${int(turn.turn_number)}`;

/** The turn's words with thinking notes and tool blocks removed: what is shown. */
export function groupDisplayText(message: string): string {
  return message
    .replace(/<think>[\s\S]*?<\/think>/gi, "")
    .replace(/\[ACTION\][\s\S]*?\[\/ACTION\]/g, "")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
/** And what is spoken. */
export const groupSpeechText = (message: string) => speechText(groupDisplayText(message), { addresses: false });

/**
 * The calls once `turn` of `speakerId` shows as message `messageId`: the speaker's calls not yet
 * under a message go under this one, and the calls the turn lists that were not heard of are added.
 */
export function withTurnTools(calls: ToolCall[], turn: Turn, speakerId: string, messageId: string): ToolCall[] {
  const next = calls.map((c) => (c.speakerId === speakerId && !c.messageId ? { ...c, messageId } : c));
  const listed = Array.isArray(turn.tool_calls) ? turn.tool_calls : [];
  for (const raw of listed) {
    const t = readTurn(raw) as Record<string, unknown> | null;
    if (!t || typeof t.timestamp !== "number" || next.some((c) => c.timestamp === t.timestamp)) continue;
    next.push({ action_type: str(t.action_type), timestamp: t.timestamp, speakerId, status: str(t.status), input: t.parameters, result: t.result, messageId });
  }
  return next;
}

/** The calls after a tool-call event: a call already known (by its time) takes the new status and result, another is added. */
export function withToolEvent(calls: ToolCall[], event: Record<string, unknown>): ToolCall[] {
  const stamp = event.timestamp;
  if (typeof stamp !== "number") return calls;
  const found = calls.find((c) => c.timestamp === stamp);
  if (found) return calls.map((c) => (c === found ? { ...c, status: str(event.status) || c.status, result: event.result ?? c.result } : c));
  return [...calls, { action_type: str(event.action_type), timestamp: stamp, speakerId: str(event.speaker_id), status: str(event.status), input: event.parameters, result: event.result }];
}

/** The line under the conversation that says who is doing what, or null when nothing is under way. */
export function activityLine(
  unattached: ToolCall[],
  stage: GroupStage,
  active: boolean,
  pipelines: Record<string, Pipeline>,
  busy: boolean,
  wispOf: (id: string) => Wisp | null,
): { name?: string; color?: string; text: string } | null {
  if (unattached.some((c) => c.status === "in_progress")) return null;
  const colour = (id?: string) => (id ? wispOf(id)?.favorite_color || DEFAULT_COLOR : undefined);
  if (unattached.length > 0) {
    const c = unattached[0];
    return { name: wispOf(c.speakerId)?.name, color: colour(c.speakerId), text: stage.stage === "generating_tts" ? "generating audio" : "processing response" };
  }
  if (active) {
    for (const [id, p] of Object.entries(pipelines)) {
      if (p.status === "processing") return { text: "processing response" };
      if (p.status === "generating_tts") return { name: p.name, color: colour(id), text: "generating audio" };
      if (p.status === "ready") return { name: p.name, color: colour(id), text: "ready" };
    }
  }
  if (stage.stage === "processing" || stage.stage === "generating_tts")
    return { name: stage.name, color: colour(stage.id), text: stage.stage === "processing" ? "processing response" : "generating audio" };
  if (busy) return { text: "processing response" };
  return null;
}

/** What timers and awaited calls read of a group conversation: the latest values, never a render's. */
export interface FlowMarks {
  conversationId: string | null;
  /** The flow goes on by itself: not paused, not stopped. */
  autoContinue: boolean;
  paused: boolean;
  active: boolean;
  requestInFlight: boolean;
  prefetchInFlight: boolean;
  /** A turn is being spoken or revealed. */
  presenting: boolean;
  lastTurn: number;
  /** The ids of the messages shown, so a turn shows once. */
  shown: Set<string>;
}

export const freshMarks = (): FlowMarks => ({
  conversationId: null,
  autoContinue: false,
  paused: false,
  active: false,
  requestInFlight: false,
  prefetchInFlight: false,
  presenting: false,
  lastTurn: 0,
  shown: new Set(),
});
