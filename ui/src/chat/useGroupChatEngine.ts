import { useEffect, useRef, useState } from "react";
import { answerError, errorText, speechFault } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import { useComposer } from "../shared/useComposer";
import { createRecognizer, type Recognizer } from "../shell/os/speech";
import { audio, session } from "../shell/ports";
import { chatApi } from "./api";
import { dictateWith, NO_RECOGNIZER, startDictating } from "./dictation";
import { activityLine, groupSpeechText, int, readTurn, str, turnId, withTurnTools, type GroupMessage, type GroupStage, type Turn } from "./groupTurns";
import type { UploadedFile } from "./messageStore";
import { pickUploads } from "./pickUploads";
import { useGroupToolCalls, useSpeakerPipelines } from "./useGroupParts";

const NEXT_TURN_DELAY_MS = 500;
const PREFETCH_DELAY_MS = 100;
const POLL_MS = 100;

/**
 * The engine of a group conversation: the turns, the pipelines that prepare the next speaker while
 * the current one speaks, the automatic flow with pause and stop, the user's own turns, tool calls,
 * attachments and dictation. The views only draw what it holds.
 */
export function useGroupChatEngine({ selected, roster }: { selected: Wisp[]; roster: Wisp[] }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const audioElement = audio.use((s) => s.audioElement);
  const composer = useComposer();
  const { input, setInput, inputRef } = composer;
  const [messages, setMessages] = useState<GroupMessage[]>([]);
  const [uploads, setUploads] = useState<UploadedFile[]>([]);
  const [active, setActive] = useState(false);
  const [paused, setPaused] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [stage, setStage] = useState<GroupStage>({ stage: "idle" });
  const [typewriterId, setTypewriterId] = useState<string | null>(null);
  const [nextSpeaker, setNextSpeaker] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const [dictating, setDictating] = useState(false);
  const recognizer = useRef<Recognizer | null>(null);

  // Flags read by timers and awaited calls: they must see the latest values, not a render's.
  const conversationId = useRef<string | null>(null);
  const autoContinue = useRef(false);
  const pausedRef = useRef(false);
  const activeRef = useRef(false);
  const requestInFlight = useRef(false);
  const prefetchInFlight = useRef(false);
  const presenting = useRef(false);
  const lastTurn = useRef(0);
  const messageIds = useRef(new Set<string>());
  const listRef = useRef<HTMLDivElement>(null);
  const wispsRef = useRef({ selected, roster });
  wispsRef.current = { selected, roster };
  const creds = useRef({ userId, password });
  creds.current = { userId, password };

  const wispOf = (id: string) => wispsRef.current.roster.find((w) => w.wisp_id === id) ?? null;
  const speaks = (w: Wisp | null) => Boolean(w?.tts_enabled && w.voice_model);
  const signedIn = () => Boolean(creds.current.userId && creds.current.password);
  const pipes = useSpeakerPipelines((id) => wispOf(id)?.name ?? id);
  const tools = useGroupToolCalls();
  const attachTools = (turn: Turn, speakerId: string, messageId: string) => tools.update((calls) => withTurnTools(calls, turn, speakerId, messageId));

  const setActiveBoth = (on: boolean) => {
    activeRef.current = on;
    setActive(on);
  };
  /** Speaks a turn; a sound that fails is logged under `label` and shown, unless it was skipped on purpose. */
  const speak = async (label: string, play: () => Promise<unknown>) => {
    try {
      await play();
    } catch (err) {
      console.error(label, err);
      const fault = speechFault(err);
      if (fault) setError(fault);
    }
  };

  /** The turn shows as message `id`, revealed letter by letter; the next speaker is prepared meanwhile. */
  const showTurn = (turn: Turn, id: string, speakerId: string) => {
    const wisp = wispOf(speakerId);
    messageIds.current.add(id);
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
    const next = str(turn.next_speaker_id);
    if (!next) return;
    setNextSpeaker(next);
    if (!autoContinue.current || pausedRef.current) return;
    setTimeout(() => {
      if (autoContinue.current && !pausedRef.current) void prefetch(next);
    }, PREFETCH_DELAY_MS);
  };

  /** A turn just asked for: spoken (its sound made now), then shown. */
  const present = async (turn: Turn) => {
    const id = turnId(turn, conversationId.current);
    if (messageIds.current.has(id)) {
      console.log(`[ProcessResponse] Message ${id} already exists, skipping duplicate`);
      return;
    }
    presenting.current = true;
    const speakerId = str(turn.speaker_id);
    const wisp = wispOf(speakerId);
    if (speaks(wisp) && signedIn()) {
      setStage({ stage: "generating_tts", name: wisp?.name, id: speakerId });
      await speak("TTS error:", () => audio.get().playTTS(speakerId, groupSpeechText(str(turn.message))));
    }
    attachTools(turn, speakerId, id);
    console.log(`[GroupChat] Response from ${str(turn.speaker_name)}, next_speaker_id: ${str(turn.next_speaker_id) || "none"}`);
    showTurn(turn, id, speakerId);
  };

  const continueTurn = (): Promise<Turn | null> =>
    chatApi.now.continueGroup(conversationId.current ?? "", wispsRef.current.selected.map((w) => w.wisp_id)).then(readTurn);

  /** Asks for `wispId`'s next turn ahead of its time and makes its sound, so it is ready when the current one ends. */
  const prefetch = async (wispId: string) => {
    if (prefetchInFlight.current) return console.log(`[Prefetch] Already fetching, skipping prefetch for ${wispId}`);
    const current = pipes.get(wispId);
    if (current && current.status !== "idle") return console.log(`[Prefetch] Wisp ${wispId} already active (${current.status}), skipping`);
    if (!conversationId.current || !signedIn()) return console.log("[Prefetch] Missing required data");
    const forConversation = conversationId.current;
    prefetchInFlight.current = true;
    pipes.set(wispId, { status: "processing" });
    setStage({ stage: "processing", name: wispOf(wispId)?.name, id: wispId });
    try {
      const turn = await continueTurn();
      if (conversationId.current !== forConversation || !activeRef.current) {
        pipes.set(wispId, null); // stopped meanwhile: the turn is not shown
        return;
      }
      if (!turn) {
        console.log("[Prefetch] No response (conversation ended)");
        pipes.set(wispId, null);
        return;
      }
      lastTurn.current = Math.max(lastTurn.current, int(turn.turn_number));
      let speaker = str(turn.speaker_id);
      if (speaker !== wispId) {
        console.log(`[Prefetch] Speaker mismatch: expected ${wispId}, got ${speaker}`);
        pipes.set(wispId, null);
        setNextSpeaker(speaker);
      }
      if (!speaker) speaker = wispId;
      pipes.set(speaker, { status: "generating_tts", turn });
      setStage({ stage: "generating_tts", name: wispOf(speaker)?.name, id: speaker });
      let path: string | null = null;
      if (speaks(wispOf(speaker))) {
        try {
          path = await audio.get().prefetchTTS(speaker, groupSpeechText(str(turn.message)));
        } catch (err) {
          console.error("[Prefetch] TTS error:", err);
        }
      }
      pipes.set(speaker, { status: "ready", turn, audioPath: path });
    } catch (err) {
      console.error(`[Prefetch] Error for wisp ${wispId}:`, err);
      pipes.set(wispId, null);
      setStage({ stage: "idle" });
    } finally {
      prefetchInFlight.current = false;
      setTick((t) => t + 1);
    }
  };

  /** A turn prepared ahead: shown, then spoken with the sound made beforehand (or made now if that failed). */
  const playReady = async (wispId: string) => {
    const pipe = pipes.get(wispId);
    if (!pipe?.turn) return;
    if (presenting.current) return console.log("[Prefetch] Already playing, skipping");
    const turn = pipe.turn;
    const id = turnId(turn, conversationId.current);
    if (messageIds.current.has(id)) return pipes.set(wispId, null);
    presenting.current = true;
    const wisp = wispOf(wispId);
    attachTools(turn, wispId, id);
    if (speaks(wisp) && signedIn()) {
      const words = groupSpeechText(str(turn.message));
      const prepared = pipe.audioPath;
      if (prepared) await speak("Prefetched TTS playback error:", () => audio.get().playPrefetchedTTS(prepared, words));
      else {
        setStage({ stage: "generating_tts", name: wisp?.name, id: wispId });
        await speak("TTS error:", () => audio.get().playTTS(wispId, words));
      }
    }
    showTurn(turn, id, wispId);
    pipes.set(wispId, null);
  };

  const endConversation = (log: string) => {
    console.log(log);
    setActiveBoth(false);
    autoContinue.current = false;
    setBusy(false);
    setStage({ stage: "idle" });
  };

  /**
   * Asks for the next turn and presents it: `sequential` when the flow found none prepared (a
   * failure ends the conversation), else on the user's nudge (a failure is shown, the conversation stays).
   */
  const requestTurn = async (sequential: boolean) => {
    const tag = sequential ? "[AutoContinue]" : "[GroupChat]";
    // A sequential request holds off prefetching until its turn is in; a nudge holds off other requests.
    const held = sequential ? prefetchInFlight : requestInFlight;
    requestInFlight.current = true;
    if (sequential) prefetchInFlight.current = true;
    setBusy(true);
    setStage({ stage: "processing", name: !sequential && nextSpeaker ? wispOf(nextSpeaker)?.name : undefined });
    const forConversation = conversationId.current;
    try {
      const turn = await continueTurn();
      if (conversationId.current !== forConversation || !activeRef.current) return;
      if (!turn) return endConversation(`${tag} Conversation ended (no response)`);
      if (!sequential) console.log("[GroupChat] Got response from:", str(turn.speaker_name));
      lastTurn.current = Math.max(lastTurn.current, int(turn.turn_number));
      held.current = false;
      await present(turn);
    } catch (err) {
      if (!sequential) {
        setError(`Error: ${errorText(err)}`);
        setBusy(false);
        setStage({ stage: "idle" });
      } else {
        console.error("[AutoContinue] Error:", err);
        if (conversationId.current === forConversation) endConversation("[AutoContinue] Conversation ended after an error");
      }
    } finally {
      if (sequential) prefetchInFlight.current = false;
      requestInFlight.current = false;
      setTick((t) => t + 1);
    }
  };
  const sequentialContinue = () => {
    if (prefetchInFlight.current || requestInFlight.current) return;
    console.log("[AutoContinue] No prefetch in progress, continuing sequentially");
    void requestTurn(true);
  };
  const continueByHand = () => {
    if (!conversationId.current || !signedIn() || requestInFlight.current || !autoContinue.current || pausedRef.current) return;
    if (prefetchInFlight.current) return console.log("[GroupChat] Skipping continue - prefetch in progress");
    void requestTurn(false);
  };

  // The driver: with nothing being revealed, the next turn comes from a ready pipeline, one being prepared, or a new request.
  useEffect(() => {
    if (typewriterId || !active || paused) return;
    let poll: ReturnType<typeof setInterval> | null = null;
    const go = () => autoContinue.current && !pausedRef.current && !presenting.current && activeRef.current;
    const timer = setTimeout(() => {
      if (!go()) return;
      const ready = pipes.ready();
      if (ready) {
        console.log(`[Prefetch] Found ready pipeline, playing ${ready[1].name}`);
        void playReady(ready[0]);
        return;
      }
      if (!pipes.preparing()) return sequentialContinue();
      poll = setInterval(() => {
        if (!go()) {
          if (poll) clearInterval(poll);
          return;
        }
        console.log("[Prefetch] Polling for ready pipeline...");
        const found = pipes.ready();
        if (found) {
          if (poll) clearInterval(poll);
          void playReady(found[0]);
        } else if (!pipes.preparing()) {
          if (poll) clearInterval(poll);
          sequentialContinue();
        }
      }, POLL_MS);
    }, NEXT_TURN_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (poll) clearInterval(poll);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [typewriterId, active, paused, tick]);

  const onTypewriterComplete = () => {
    console.log("[Typewriter] Complete");
    presenting.current = false;
    setTypewriterId(null);
    if (!(activeRef.current && autoContinue.current && !pausedRef.current)) setStage({ stage: "idle" });
  };

  // While a message is revealed, keep the end in view if the reader is there.
  useEffect(() => {
    if (!typewriterId) return;
    const t = setInterval(() => {
      const el = listRef.current;
      if (el && el.scrollHeight - el.scrollTop - el.clientHeight < 100) el.scrollTop = el.scrollHeight;
    }, 100);
    return () => clearInterval(t);
  }, [typewriterId]);

  const userMessage = (turnNumber: number): GroupMessage => ({
    id: `user-${Date.now()}`,
    speakerId: "user",
    speakerName: userId ?? "",
    content: input,
    timestamp: Date.now(),
    turnNumber,
    isUser: true,
  });

  const start = async () => {
    const text = input.trim();
    if ((!text && uploads.length === 0) || selected.length < 2 || !userId || !password) return;
    setBusy(true);
    setError(null);
    setStage({ stage: "processing" });
    autoContinue.current = true;
    requestInFlight.current = true;
    const opening = userMessage(0);
    messageIds.current = new Set([opening.id]);
    setMessages([opening]);
    const texts = uploads.filter((f) => f.type === "text");
    const prompt = texts.length ? `${input}\n\n${texts.map((f) => `[File: ${f.name}]\n${f.data}`).join("\n\n")}` : input;
    setInput("");
    setUploads([]);
    try {
      const answer = await chatApi.now.startGroup(selected.map((w) => w.wisp_id), prompt);
      console.log("[GroupChat] Started conversation:", answer);
      const id = str(answer?.conversation_id);
      const first = readTurn(answer?.first_response);
      if (!id || !first) throw answerError(answer) || "no conversation was started";
      conversationId.current = id;
      lastTurn.current = int(first.turn_number);
      setActiveBoth(true);
      requestInFlight.current = false;
      await present(first);
    } catch (err) {
      setError(`Failed to start conversation: ${errorText(err)}`);
      setBusy(false);
      setStage({ stage: "idle" });
      autoContinue.current = false;
    } finally {
      requestInFlight.current = false;
    }
  };

  const inject = async () => {
    const text = input.trim();
    if (!text || !conversationId.current || !userId || !password) return;
    lastTurn.current += 1;
    const message = userMessage(lastTurn.current);
    messageIds.current.add(message.id);
    setMessages((m) => [...m, message]);
    setInput("");
    try {
      await chatApi.now.injectGroupMessage(conversationId.current, text);
      if (pausedRef.current) resume();
      else if (!busy && !typewriterId) continueByHand();
    } catch (err) {
      setError(`Failed to send message: ${errorText(err)}`);
    }
  };

  const send = () => void (activeRef.current ? inject() : start());

  const holdFlow = (hold: boolean) => {
    pausedRef.current = hold;
    setPaused(hold);
  };
  const resume = () => {
    holdFlow(false);
    autoContinue.current = true;
    if (!typewriterId && !busy) continueByHand();
  };
  const stop = () => {
    setActiveBoth(false);
    autoContinue.current = false;
    holdFlow(false);
    void audio.get().stopAudio().catch(() => {});
    setStage({ stage: "idle" });
    setBusy(false);
    pipes.clear();
    setNextSpeaker(null);
    requestInFlight.current = false;
    prefetchInFlight.current = false;
    presenting.current = false;
    setTypewriterId(null);
  };

  const attach = async () => {
    try {
      const files: UploadedFile[] = [];
      await pickUploads((file) => {
        if (file.type !== "binary") files.push(file);
      });
      setUploads((u) => [...u, ...files]);
    } catch (err) {
      setError(`Failed to upload file: ${errorText(err)}`);
    }
  };

  // Dictation: the whole transcript replaces the input while the recogniser listens.
  const toggleDictation = () => {
    if (dictating) return recognizer.current?.stop();
    const r = createRecognizer();
    if (!r) return setError(NO_RECOGNIZER);
    dictateWith(r, (results) => setInput(results.map((x) => x.transcript).join("")), setDictating);
    recognizer.current = r;
    startDictating(r, setDictating);
  };
  useEffect(() => () => recognizer.current?.stop(), []);

  const unattached = tools.toolCalls.filter((c) => !c.messageId);
  return {
    messages,
    input,
    setInput,
    uploads,
    active,
    paused,
    busy,
    error,
    dismissError: () => setError(null),
    toolCalls: tools.toolCalls,
    unattached,
    activity: activityLine(unattached, stage, active, pipes.pipelines, busy, wispOf),
    typewriterId,
    audioElement,
    wispOf,
    speaks,
    listRef,
    inputRef,
    send,
    pause: () => {
      holdFlow(true);
      autoContinue.current = false;
    },
    resume,
    stop,
    attach: () => void attach(),
    insertEmoji: composer.insertEmoji,
    dictating,
    toggleDictation,
    onKeyDown: composer.enterSends(() => {
      if (!busy) send();
    }),
    onTypewriterComplete,
  };
}

export type GroupChatEngine = ReturnType<typeof useGroupChatEngine>;
