import { useState } from "react";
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

/** The messages of a group conversation as they are shown: each wisp's turn revealed letter by letter, the user's own turns at once. */
export function useShownTurns({ marks, wispOf, setStage, setBusy, onNext }: ShownTurnHooks) {
  const [messages, setMessages] = useState<GroupMessage[]>([]);
  const [typewriterId, setTypewriterId] = useState<string | null>(null);

  return {
    messages,
    typewriterId,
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
