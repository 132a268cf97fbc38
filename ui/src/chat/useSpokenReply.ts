import { useEffect, useState } from "react";
import { speakOrTell } from "../shared/errorText";
import { audio } from "../shell/ports";
import { speechText } from "./replyText";

/**
 * A reply spoken whole once it has arrived (not streamed): while its sound is made, the wait shows;
 * while it plays, its text is revealed in step with it, and shows whole once the sound ends or is
 * stopped. A sound that fails is told through `onFault`.
 */
export function useSpokenReply(wispId: string | null, onFault: (text: string) => void) {
  const isPlaying = audio.use((s) => s.isPlaying);
  const [generatingAudio, setGeneratingAudio] = useState(false);
  const [revealing, setRevealing] = useState<string | null>(null);
  useEffect(() => {
    if (!isPlaying) setRevealing(null);
  }, [isPlaying]);
  useEffect(() => setGeneratingAudio(false), [wispId]);

  return {
    isPlaying,
    generatingAudio,
    /** The message whose text is being revealed, or null. */
    revealing,
    revealDone: () => setRevealing(null),
    /** The sound is dropped (the conversation was cleared). */
    quiet: () => setGeneratingAudio(false),
    /** Speaks the shown reply `content` of the message `messageId`. */
    speak: async (messageId: string, content: string) => {
      if (!wispId) return;
      setGeneratingAudio(true);
      const played = await speakOrTell(() => audio.get().playTTS(wispId, speechText(content)), "TTS error:", onFault);
      if (played && audio.get().isPlaying) setRevealing(messageId);
      setGeneratingAudio(false);
    },
  };
}
