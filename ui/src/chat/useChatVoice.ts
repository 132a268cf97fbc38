import { useEffect, useRef, useState } from "react";
import type { Wisp } from "../shared/records";
import { useLatest } from "../shared/useLatest";
import { useWindowKeys } from "../shared/useWindowKeys";
import { createRecognizer } from "../shell/os/speech";
import { session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { dictateWith, NO_RECOGNIZER, startDictating } from "./dictation";
import { correctSpeech, SILENCE_EVENT, silenceTimeout, StreamListener, WakeListener } from "./voiceControl";

export interface ChatVoiceHooks {
  setInput: (text: string) => void;
  setError: (text: string) => void;
  /** Whether the wisp speaks or a turn is under way, as it is now. */
  busy: () => boolean;
  /** The same, as this render sees it: the microphone shuts while it holds. */
  busyNow: boolean;
  /** A turn spoken in Stream Mode. */
  streamTurn: (text: string) => void;
  /** Cuts the wisp's reply short. */
  stopReply: () => void;
  /** The chat is the view in front: its keys act. */
  inFront: boolean;
  /** The wisps whose wake phrase ("hey" and the name) brings their chat to the front. */
  roster: Wisp[];
  onWoken?: () => void;
}

/**
 * The voice of the conversation with one wisp: dictation, Stream Mode and the wake phrase. The chat
 * recogniser serves dictation (its own handlers) and Stream Mode (which installs its handlers while
 * on); the wake recogniser listens only while neither uses the microphone. Ctrl+M turns Stream Mode
 * on and off, and Space cuts the wisp short in it.
 */
export function useChatVoice(hooks: ChatVoiceHooks) {
  const { setInput, setError, busyNow, inFront, roster } = hooks;
  // Timers and recogniser callbacks outlive a render: they call the newest hooks through this.
  const latest = useLatest(hooks);
  const [chatRec] = useState(() => createRecognizer());
  // Behind the lock screen nobody may talk to the wisp, by voice either.
  const locked = session.use((s) => s.isLocked);
  const [dictating, setDictating] = useState(false);
  const [streamMode, setStreamMode] = useState(false);
  const streamModeRef = useRef(false);
  const [listening, setListening] = useState(false);
  const [liveTranscript, setLiveTranscript] = useState("");
  const [wakeName, setWakeName] = useState<string | null>(null);
  const silenceMs = useRef(silenceTimeout());
  const voiceTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const later = (ms: number, run: () => void) => {
    const t = setTimeout(() => {
      voiceTimers.current.delete(t);
      run();
    }, ms);
    voiceTimers.current.add(t);
  };

  useEffect(() => {
    const reread = () => void (silenceMs.current = silenceTimeout());
    window.addEventListener(SILENCE_EVENT, reread);
    return () => window.removeEventListener(SILENCE_EVENT, reread);
  }, []);

  const [streamCtl] = useState(() => {
    if (!chatRec) return null;
    dictateWith(chatRec, (results, index) => setInput(correctSpeech(results.slice(index).map((r) => r.transcript).join(""))), setDictating);
    return new StreamListener(chatRec, {
      busy: () => latest.current.busy(),
      silenceMs: () => silenceMs.current,
      onTranscript: setLiveTranscript,
      onListening: setListening,
      onTurn: (text) => latest.current.streamTurn(text),
    });
  });
  useEffect(() => {
    const timers = voiceTimers.current;
    return () => {
      timers.forEach(clearTimeout);
      streamCtl?.turnOff();
      try {
        chatRec?.stop();
      } catch {
        // not listening
      }
    };
  }, [chatRec, streamCtl]);

  const stopDictation = () => {
    chatRec?.stop();
    setDictating(false);
  };
  const toggleDictation = () => {
    if (!chatRec) return;
    if (dictating) stopDictation();
    else if (!startDictating(chatRec, setDictating)) setError("Failed to start voice recording");
  };

  const startStreamMode = () => {
    if (session.get().isLocked) return;
    if (!chatRec || !streamCtl) {
      setError(NO_RECOGNIZER);
      return;
    }
    if (dictating) stopDictation();
    streamModeRef.current = true;
    setStreamMode(true);
    streamCtl.turnOn();
  };
  const stopStreamMode = () => {
    streamCtl?.turnOff();
    streamModeRef.current = false;
    setStreamMode(false);
  };
  const toggleStreamMode = () => (streamModeRef.current ? stopStreamMode() : startStreamMode());
  // The wisp's chat is in front by now; Stream Mode opens, then the question goes out.
  const wakeActivate = (request: string) =>
    later(500, () => {
      if (!streamModeRef.current) own.current.startStreamMode();
      if (request) later(300, () => latest.current.streamTurn(request));
    });
  const silenceMicrophone = () => {
    if (streamModeRef.current) stopStreamMode();
    if (dictating) stopDictation();
  };
  // The wake listener, its timers and the lock call the newest of these through this.
  const own = useLatest({ startStreamMode, wakeActivate, silenceMicrophone });

  useEffect(() => {
    if (locked) own.current.silenceMicrophone();
  }, [locked]);

  // The microphone shuts while the wisp speaks or a turn is under way.
  useEffect(() => {
    if (streamMode) streamCtl?.followBusy(busyNow);
  }, [streamMode, streamCtl, busyNow]);

  // The wake phrase works from every tab, so it listens whether or not this view is in front.
  const rosterKey = roster.map((w) => `${w.wisp_id}\u0000${w.name}`).join("\u0001");
  useEffect(() => {
    if (!rosterKey || streamMode || dictating || locked) return;
    const rec = createRecognizer();
    if (!rec) return;
    const wake = new WakeListener<Wisp>(rec, {
      roster: () => latest.current.roster,
      silenceMs: () => silenceMs.current,
      onDetected: (w) => {
        useTabStore.getState().switchTabAndSelect("dashboard", w.wisp_id);
        latest.current.onWoken?.();
        setWakeName(w.name);
      },
      onDropped: () => setWakeName(null),
      onActivate: (_w, request) => own.current.wakeActivate(request),
    });
    wake.start();
    // The engine may want a user gesture before it listens.
    const poke = () => wake.poke();
    window.addEventListener("click", poke, true);
    window.addEventListener("keydown", poke, true);
    return () => {
      window.removeEventListener("click", poke, true);
      window.removeEventListener("keydown", poke, true);
      wake.dispose();
      setWakeName(null);
    };
  }, [rosterKey, streamMode, dictating, locked]);

  // Ctrl+M and Space act wherever the focus is, on the chat in front.
  useWindowKeys(inFront, (e) => {
    if (e.ctrlKey && e.key.toLowerCase() === "m") {
      e.preventDefault();
      toggleStreamMode();
      return;
    }
    const typing = e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement;
    if (e.key === " " && !typing && streamModeRef.current && latest.current.busy()) {
      e.preventDefault();
      latest.current.stopReply();
      streamCtl?.listenAfter(300);
    }
  });

  return {
    canDictate: chatRec !== null,
    dictating,
    toggleDictation,
    streamMode,
    toggleStreamMode,
    /** Stream Mode ends, if it is on. */
    leaveStreamMode: () => {
      if (streamModeRef.current) stopStreamMode();
    },
    clearSilence: () => streamCtl?.clearSilence(),
    listening,
    liveTranscript,
    wakeName,
  };
}
