// The page's speech service: the conversation screens speak replies through it (they reach it
// through the shell's audio port; screens of this feature may use `useAudio`). Mounted once around
// the signed-in frame, it listens for the app's playback and streaming events while it lives, and
// tells the user once when spoken replies cannot be heard on this machine, and why.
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
  const { problem, off, dismiss, retry } = useSpeechProblem();
  if (!problem) return null;
  // Above the conversations' message box, so it hides no control of theirs.
  return (
    <div
      role="alert"
      data-testid="speech-problem"
      className="fixed right-4 bottom-20 z-[60] flex max-w-md items-start gap-3 rounded-lg border border-yellow-500/40 bg-secondary p-3 text-sm text-yellow-200 shadow-lg"
    >
      <span aria-hidden>🔇</span>
      <span className="min-w-0 flex-1 break-words">{problem}</span>
      <span className="flex shrink-0 flex-col items-end gap-1">
        {off !== null && (
          <button type="button" className="underline" onClick={retry}>
            Try again
          </button>
        )}
        <button type="button" className="underline" onClick={dismiss}>
          Dismiss
        </button>
      </span>
    </div>
  );
}
