import { useEffect, useRef, useState } from "react";
import type { Wisp } from "../shared/records";
import { int, str, type FlowMarks, type GroupMessage, type GroupStage, type Turn } from "./groupTurns";

export interface ShownTurnHooks {
  marks: FlowMarks;
  wispOf: (id: string) => Wisp | null;
  setStage: (stage: GroupStage) => void;
  setBusy: (busy: boolean) => void;
  /** A shown turn named the next speaker. */
  onNext: (speakerId: string) => void;
}

/**
 * The messages of a group conversation as they are shown: each wisp's turn revealed letter by
 * letter (the list following its end while the reader is there), the user's own turns at once.
 */
export function useShownTurns({ marks, wispOf, setStage, setBusy, onNext }: ShownTurnHooks) {
  const [messages, setMessages] = useState<GroupMessage[]>([]);
  const [typewriterId, setTypewriterId] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);

  // While a message is revealed, keep the end in view if the reader is there.
  useEffect(() => {
    if (!typewriterId) return;
    const t = setInterval(() => {
      const el = listRef.current;
      if (el && el.scrollHeight - el.scrollTop - el.clientHeight < 100) el.scrollTop = el.scrollHeight;
    }, 100);
    return () => clearInterval(t);
  }, [typewriterId]);

  return {
    messages,
    typewriterId,
    listRef,
    /** The turn shows as message `id`, revealed letter by letter. */
    show: (turn: Turn, id: string, speakerId: string) => {
      const wisp = wispOf(speakerId);
      marks.shown.add(id);
      setMessages((m) => [
        ...m,
        {
          id,
          speakerId,
          speakerName: str(turn.speaker_name) || wisp?.name || speakerId || "Unknown",
          content: str(turn.message),
          timestamp: int(turn.timestamp) * 1000 || Date.now(),
          turnNumber: int(turn.turn_number),
          isUser: false,
        },
      ]);
      setStage({ stage: "playing", name: wisp?.name ?? str(turn.speaker_name), id: speakerId });
      setTypewriterId(id);
      setBusy(false);
      if (str(turn.next_speaker_id)) onNext(str(turn.next_speaker_id));
    },
    /** The user's turn shows; `fresh` begins a new conversation with it. */
    showOwn: (message: GroupMessage, fresh: boolean) => {
      if (fresh) marks.shown = new Set([message.id]);
      else marks.shown.add(message.id);
      setMessages((m) => (fresh ? [message] : [...m, message]));
    },
    revealDone: () => {
      console.log("[Typewriter] Complete");
      marks.presenting = false;
      setTypewriterId(null);
      if (!(marks.active && marks.autoContinue && !marks.paused)) setStage({ stage: "idle" });
    },
    stopReveal: () => setTypewriterId(null),
  };
}
