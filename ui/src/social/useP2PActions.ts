// The tool actions of the selected local wisps, read from their session blocks: loaded when the
// conversation or its history changes, polled every 500 ms while it runs, merged by key.
import { useEffect, useRef, useState } from "react";
import type { Wisp } from "../shared/records";
import { useHasCredentials } from "../shell/api";
import { useSocialApi, type SocialApi } from "./api";
import type { Turn } from "./turns";

export interface ActionEntry {
  wispId: string;
  action_type: string;
  timestamp: number;
  parameters: Record<string, unknown>;
  result: unknown;
  status: string;
}

const POLL_MS = 500;
const obj = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const seconds = (t: unknown) => {
  const n = typeof t === "number" ? t : typeof t === "string" ? Date.parse(t) / 1000 : NaN;
  if (!Number.isFinite(n)) return 0;
  return n > 10_000_000_000 ? Math.floor(n / 1000) : n;
};
const keyOf = (a: ActionEntry) => `${a.wispId}-${a.timestamp}-${a.action_type}`;

export function mergeActions(held: ActionEntry[], loaded: ActionEntry[]): ActionEntry[] {
  const byKey = new Map(held.map((a) => [keyOf(a), a]));
  for (const a of loaded) byKey.set(keyOf(a), a);
  return [...byKey.values()].sort((a, b) => a.timestamp - b.timestamp);
}

/** Where an action sits among the turns: just before its wisp's next turn, else after the last. */
export function actionPosition(action: ActionEntry, history: Turn[]): number {
  const next = history
    .filter((t) => t.speaker_id === action.wispId && t.timestamp >= action.timestamp)
    .sort((a, b) => a.timestamp - b.timestamp)[0];
  if (next) return next.turn_number - 0.5;
  if (history.length === 0) return 0.5;
  return Math.max(...history.map((t) => t.turn_number)) + 0.5;
}

/** Turns and tool actions in one list: by position (an action just before its wisp's next turn), then time. */
export function timeline(history: Turn[], actions: ActionEntry[]) {
  return [
    ...history.map((turn) => ({ pos: turn.turn_number, time: turn.timestamp, turn, action: null })),
    ...actions.map((action) => ({ pos: actionPosition(action, history), time: action.timestamp, turn: null, action })),
  ].sort((a, b) => a.pos - b.pos || a.time - b.time);
}

async function load(api: SocialApi, selected: Wisp[], limit?: number): Promise<ActionEntry[]> {
  const out: ActionEntry[] = [];
  for (const w of selected) {
    try {
      const answer = await api.wispBlocks(w.wisp_id, limit);
      for (const b of answer?.session_blocks ?? []) {
        if (b.block_type !== "ACTION") continue;
        const c = obj(b.content);
        out.push({
          wispId: w.wisp_id,
          action_type: typeof c.action_type === "string" ? c.action_type : "unknown",
          timestamp: seconds(b.timestamp),
          parameters: obj(c.parameters),
          result: c.result ?? null,
          status: typeof c.status === "string" ? c.status : "completed",
        });
      }
    } catch (err) {
      if (limit) console.error(`Failed to load blocks for ${w.name}:`, err);
      else throw err;
    }
  }
  return out;
}

export function useP2PActions(selected: Wisp[], conversationId: string | null, turns: number, polling: boolean) {
  const api = useSocialApi();
  const signedIn = useHasCredentials();
  const [actions, setActions] = useState<ActionEntry[]>([]);
  const lastConversation = useRef<string | null>(null);
  // The selection arrives as a new array on every render of the frame: its ids decide.
  const ids = selected.map((w) => w.wisp_id).join(",");
  const current = useRef(selected);
  current.current = selected;

  useEffect(() => {
    if (!signedIn || !ids) {
      setActions([]);
      return;
    }
    let stale = false;
    load(api, current.current).then(
      (loaded) => {
        if (stale) return;
        if (lastConversation.current !== conversationId) {
          lastConversation.current = conversationId;
          setActions(mergeActions([], loaded));
          console.log("[ACTION LOAD] New conversation, loaded", loaded.length, "action blocks");
        } else {
          setActions((held) => {
            const merged = mergeActions(held, loaded);
            console.log("[ACTION LOAD] Merged to", merged.length);
            return merged;
          });
        }
      },
      (err) => console.error("Failed to load action blocks:", err),
    );
    return () => {
      stale = true;
    };
  }, [ids, api, signedIn, conversationId, turns]);

  useEffect(() => {
    if (!polling || !signedIn || !ids) return;
    let stale = false;
    const poll = () =>
      load(api, current.current, 50).then((loaded) => {
        if (!stale) setActions((held) => mergeActions(held, loaded));
      });
    void poll();
    const timer = setInterval(() => void poll(), POLL_MS);
    return () => {
      stale = true;
      clearInterval(timer);
    };
  }, [polling, ids, api, signedIn]);

  return actions;
}
