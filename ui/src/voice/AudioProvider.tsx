// The page's speech service: the conversation screens speak replies through it (they reach it
// through the shell's audio port; screens of this feature may use `useAudio`). Mounted once around
// the signed-in frame, it listens for the app's playback and streaming events while it lives, and
// tells the user once when spoken replies cannot play on this machine.
import { createContext, useContext, useEffect, type ReactNode } from "react";
import type { AudioService } from "../shell/ports";
import { attachAudioEvents, useAudioStore, useSpeechProblem } from "./audioStore";

const AudioContext = createContext<AudioService | null>(null);

export function AudioProvider({ children }: { children: ReactNode }) {
  const value = useAudioStore((s) => s);
  useEffect(() => attachAudioEvents(), []);
  return (
    <AudioContext.Provider value={value}>
      {children}
      <SpeechProblem />
    </AudioContext.Provider>
  );
}

export function useAudio(): AudioService {
  const value = useContext(AudioContext);
  if (!value) throw new Error("useAudio must be used within AudioProvider");
  return value;
}

function SpeechProblem() {
  const problem = useSpeechProblem((s) => s.problem);
  const dismiss = useSpeechProblem((s) => s.dismiss);
  if (!problem) return null;
  return (
    <div
      role="alert"
      data-testid="speech-problem"
      className="fixed bottom-4 right-4 z-[60] flex max-w-md items-start gap-3 rounded-lg border border-yellow-500/40 bg-secondary p-3 text-sm text-yellow-200 shadow-lg"
    >
      <span aria-hidden>🔇</span>
      <span className="min-w-0 flex-1 break-words">{problem}</span>
      <button type="button" className="shrink-0 underline" onClick={dismiss}>
        Dismiss
      </button>
    </div>
  );
}
