import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../shell/native";
import { withToolEvent, type Pipeline, type ToolCall } from "./groupTurns";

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

/**
 * Each speaker's next turn while it is prepared ahead of its time, by wisp id. Timers and awaited
 * calls read the latest state; `nameOf` names a speaker for the activity line.
 */
export function useSpeakerPipelines(nameOf: (wispId: string) => string) {
  const [pipelines, setPipelines] = useState<Record<string, Pipeline>>({});
  const latest = useRef<Record<string, Pipeline>>({});
  const naming = useRef(nameOf);
  naming.current = nameOf;

  /** Changes a speaker's pipeline; null makes it idle again. */
  const set = useCallback((wispId: string, change: Partial<Pipeline> | null) => {
    const idle: Pipeline = { status: "idle", turn: null, audioPath: null, name: naming.current(wispId) };
    const next = { ...latest.current };
    next[wispId] = change === null ? idle : { ...(next[wispId] ?? idle), ...change };
    latest.current = next;
    setPipelines(next);
  }, []);

  return {
    pipelines,
    set,
    get: (wispId: string): Pipeline | undefined => latest.current[wispId],
    /** A speaker whose turn is ready to show, with its pipeline. */
    ready: () => Object.entries(latest.current).find(([, p]) => p.status === "ready" && p.turn),
    /** Whether some turn is still being prepared. */
    preparing: () => Object.values(latest.current).some((p) => p.status === "processing" || p.status === "generating_tts"),
    clear: () => {
      latest.current = {};
      setPipelines({});
    },
  };
}
