import { useCallback, useEffect, useRef, useState } from "react";
import type { MemoryBlock } from "../shared/records";
import { emit, listen } from "../shell/native";
import type { ActionCard } from "./ToolCallCard";
import { chatApi } from "./api";

interface Active {
  action_type: string;
  timestamp: number;
  target_model: string | null;
}

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

function toCard(b: MemoryBlock, fromSession: boolean): ActionCard {
  const c = obj(b.content);
  return {
    action_type: typeof c.action_type === "string" ? c.action_type : "unknown",
    timestamp: b.timestamp * 1000,
    blockNumber: b.block_number,
    parameters: obj(c.parameters),
    result: c.result ?? null,
    status: typeof c.status === "string" ? c.status : "completed",
    fromSession,
  };
}

/** While a call shows in the activity line, it is looked at again this often (it may finish or fade). */
const SHOWING_POLL_MS = 500;

/**
 * The wisp's tool calls, read from the newest 50 of its memory blocks. While a turn is being sent
 * they are read when the backend reports a tool call of this wisp, and again every 500 ms while
 * one still shows; otherwise they are loaded once. Escape hides what came before it.
 */
export function useToolActivity(
  wispId: string | null,
  sending: boolean,
  stage: "response" | "document" | null,
  setStage: (s: "response") => void,
  onModel: (model: string, provider: string | null) => void,
) {
  const [cards, setCards] = useState<ActionCard[]>([]);
  const [active, setActive] = useState<Active[]>([]);
  const firstSeen = useRef(new Map<number, number>());
  const handled = useRef(new Set<number>());
  const lastClear = useRef(0);
  const stageRef = useRef(stage);
  stageRef.current = stage;

  useEffect(() => {
    firstSeen.current.clear();
    handled.current.clear();
  }, [wispId]);

  const poll = useCallback(
    async (live: boolean): Promise<boolean> => {
      if (!wispId) return false;
      const answer = await chatApi.now.getWispBlocks(wispId, { limit: 50 });
      const session = Array.isArray(answer?.session_blocks) ? answer.session_blocks : [];
      const permanent = Array.isArray(answer?.permanent_blocks) ? answer.permanent_blocks : [];
      const isAction = (b: MemoryBlock) => b.block_type === "ACTION";
      const actionType = (b: MemoryBlock) => obj(b.content).action_type;
      let showing = false;
      if (live) {
        const reference = Math.max(
          0,
          ...session.filter((b) => b.block_type === "MESSAGE" && obj(b.content).message_type === "wisp_to_human").map((b) => b.timestamp),
        );
        const current = session.filter((b) => isAction(b) && b.timestamp > reference);
        if (stageRef.current === "document" && current.some((b) => actionType(b) === "process_document")) setStage("response");
        const now = Date.now();
        const byType = new Map<string, Active>();
        for (const b of current.filter((x) => actionType(x) !== "process_document")) {
          if (!firstSeen.current.has(b.timestamp)) firstSeen.current.set(b.timestamp, now);
          const c = obj(b.content);
          const result = obj(c.result);
          if (c.status === "in_progress" || now - (firstSeen.current.get(b.timestamp) ?? now) < 1000) {
            const target = obj(c.parameters).target_model ?? result.new_model;
            byType.delete(String(c.action_type));
            byType.set(String(c.action_type), { action_type: String(c.action_type), timestamp: b.timestamp, target_model: typeof target === "string" ? target : null });
          }
          if ((c.action_type === "switch_model" || c.action_type === "revolver_switch") && c.status !== "in_progress" &&
              result.success === true && typeof result.new_model === "string" && !handled.current.has(b.timestamp)) {
            handled.current.add(b.timestamp);
            const provider = typeof result.provider === "string" ? result.provider : null;
            onModel(result.new_model, provider);
            void emit("wisp-model-changed", { wispId, newModel: result.new_model, newProvider: provider ?? undefined });
          }
        }
        setActive([...byType.values()]);
        showing = byType.size > 0;
        for (const t of [...firstSeen.current.keys()]) if (t <= reference) firstSeen.current.delete(t);
      }
      const all = [...session.filter(isAction).map((b) => toCard(b, true)), ...permanent.filter(isAction).map((b) => toCard(b, false))]
        .filter((c) => c.action_type !== "process_document" && c.timestamp > lastClear.current)
        .sort((a, b) => a.blockNumber - b.blockNumber);
      setCards(all);
      return showing;
    },
    [wispId, setStage, onModel],
  );

  useEffect(() => {
    if (!wispId) return;
    if (!sending) {
      setActive([]);
      poll(false).catch((err) => console.error("Failed to load action blocks:", err));
      return;
    }
    // Nothing is read until a tool call is reported: a turn without tools costs no reads.
    let over = false;
    let again: ReturnType<typeof setTimeout> | undefined;
    const look = () => {
      clearTimeout(again);
      poll(true)
        .then((showing) => {
          if (showing && !over) again = setTimeout(look, SHOWING_POLL_MS);
        })
        .catch((err) => {
          console.error("Failed to poll for tool calls:", err);
          if (!over) again = setTimeout(look, SHOWING_POLL_MS);
        });
    };
    const off = listen<unknown>("tool-call-event", (e) => {
      const p = obj(e.payload);
      const whose = p.wisp_id ?? p.speaker_id;
      if (whose === undefined || whose === wispId) look();
    });
    return () => {
      over = true;
      clearTimeout(again);
      void off.then((stop) => stop());
    };
  }, [wispId, sending, poll]);

  const clear = useCallback(() => {
    lastClear.current = Date.now();
    setCards([]);
    setActive([]);
  }, []);

  return { cards, active, clear };
}
