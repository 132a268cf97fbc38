import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../shell/native";
import { withToolEvent, type ToolCall } from "./groupTurns";

/**
 * The tool calls of a group conversation, in the order they were made: those the backend reports as
 * they run, and those a turn lists when it shows. Timers and awaited calls read the latest list.
 */
export function useGroupToolCalls() {
  const [toolCalls, setToolCalls] = useState<ToolCall[]>([]);
  const latest = useRef<ToolCall[]>([]);
  const update = useCallback((change: (calls: ToolCall[]) => ToolCall[]) => {
    latest.current = change(latest.current).sort((a, b) => a.timestamp - b.timestamp);
    setToolCalls(latest.current);
  }, []);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    void listen<Record<string, unknown>>("tool-call-event", (e) => {
      const p = e.payload ?? {};
      console.log("[ToolEvent] Received:", p);
      update((calls) => withToolEvent(calls, p));
    }).then((u) => (gone ? u() : (unlisten = u)));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [update]);

  return { toolCalls, update };
}
