import { useEffect, useState } from "react";
import { answerError, errorText, speakOrTell } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import { useComposer } from "../shared/useComposer";
import { useLatest } from "../shared/useLatest";
import { audio, session } from "../shell/ports";
import { chatApi } from "./api";
import { useTranscriptDictation } from "./dictation";
import { activityLine, freshMarks, groupSpeechText, int, readTurn, str, turnId, withTurnTools, type GroupMessage, type GroupStage, type Turn } from "./groupTurns";
import type { UploadedFile } from "./messageStore";
import { pickUploads } from "./pickUploads";
import { useGroupToolCalls } from "./useGroupToolCalls";
import { usePreparedTurns } from "./usePreparedTurns";
import { useFollowEnd } from "./useFollowEnd";
import { useShownTurns } from "./useShownTurns";

const NEXT_TURN_DELAY_MS = 500;
const POLL_MS = 100;
const REVEAL_FOLLOW_MS = 100;

/**
 * The engine of a group conversation: the turns, composed with the next speakers' turns prepared
 * while the current one speaks, the automatic flow with pause and stop, the user's own turns, tool
 * calls, attachments and dictation. The views only draw what it holds.
 */
export function useGroupChatEngine({ selected, roster }: { selected: Wisp[]; roster: Wisp[] }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const audioElement = audio.use((s) => s.audioElement);
  const composer = useComposer();
  const { input, setInput } = composer;
  const [uploads, setUploads] = useState<UploadedFile[]>([]);
  const [active, setActive] = useState(false);
  const [paused, setPaused] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [stage, setStage] = useState<GroupStage>({ stage: "idle" });
  const [nextSpeaker, setNextSpeaker] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const dictation = useTranscriptDictation(setInput, setError);
  const [marks] = useState(freshMarks);
  const wispsRef = useLatest({ selected, roster });
  const creds = useLatest({ userId, password });

  const wispOf = (id: string) => wispsRef.current.roster.find((w) => w.wisp_id === id) ?? null;
  const speaks = (w: Wisp | null) => Boolean(w?.tts_enabled && w.voice_model);
  const signedIn = () => Boolean(creds.current.userId && creds.current.password);
  const tools = useGroupToolCalls();
  const attachTools = (turn: Turn, speakerId: string, messageId: string) => tools.update((calls) => withTurnTools(calls, turn, speakerId, messageId));
  const continueTurn = (): Promise<Turn | null> =>
    chatApi.now.continueGroup(marks.conversationId ?? "", wispsRef.current.selected.map((w) => w.wisp_id)).then(readTurn);

  const setActiveBoth = (on: boolean) => {
    marks.active = on;
    setActive(on);
  };
  const speak = (label: string, play: () => Promise<unknown>) => speakOrTell(play, label, setError);

  const turns = useShownTurns({ marks, wispOf, setStage, setBusy, onNext: (id) => prepared.prepareNext(id) });
  const { typewriterId } = turns;

  const prepared = usePreparedTurns({
    marks,
    continueTurn,
    wispOf,
    speaks,
    signedIn,
    setStage,
    setNextSpeaker,
    speak,
    attachTools,
    show: turns.show,
    settled: () => setTick((t) => t + 1),
  });

  const unattached = tools.toolCalls.filter((c) => !c.messageId);
  const activity = activityLine(unattached, stage, active, prepared.pipelines, busy, wispOf);
  // The list follows its end while the reader is there: new turns, tool cards and the activity
  // line, and a turn growing as it is revealed.
  const followEnd = useFollowEnd([turns.messages.length, unattached.length, activity?.text, activity?.name]);
  const { follow } = followEnd;
  useEffect(() => {
    if (!typewriterId) return;
    const t = setInterval(follow, REVEAL_FOLLOW_MS);
    return () => clearInterval(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- follow reads the reader's place from a ref
  }, [typewriterId]);

  /** A turn just asked for: spoken (its sound made now), then shown. */
  const present = async (turn: Turn) => {
    const id = turnId(turn, marks.conversationId);
    if (marks.shown.has(id)) {
      console.log(`[ProcessResponse] Message ${id} already exists, skipping duplicate`);
      return;
    }
    marks.presenting = true;
    const speakerId = str(turn.speaker_id);
    const wisp = wispOf(speakerId);
    if (speaks(wisp) && signedIn()) {
      setStage({ stage: "generating_tts", name: wisp?.name, id: speakerId });
      await speak("TTS error:", () => audio.get().playTTS(speakerId, groupSpeechText(str(turn.message))));
    }
    attachTools(turn, speakerId, id);
    console.log(`[GroupChat] Response from ${str(turn.speaker_name)}, next_speaker_id: ${str(turn.next_speaker_id) || "none"}`);
    turns.show(turn, id, speakerId);
  };

  const endConversation = (log: string) => {
    console.log(log);
    setActiveBoth(false);
    marks.autoContinue = false;
    setBusy(false);
    setStage({ stage: "idle" });
  };

  /**
   * Asks for the next turn and presents it: `sequential` when the flow found none prepared (a
   * failure ends the conversation), else on the user's nudge (a failure is shown, the conversation stays).
   */
  const requestTurn = async (sequential: boolean) => {
    const tag = sequential ? "[AutoContinue]" : "[GroupChat]";
    marks.requestInFlight = true;
    // A sequential request holds off preparing until its turn is in.
    if (sequential) marks.prefetchInFlight = true;
    setBusy(true);
    setStage({ stage: "processing", name: !sequential && nextSpeaker ? wispOf(nextSpeaker)?.name : undefined });
    const forConversation = marks.conversationId;
    try {
      const turn = await continueTurn();
      if (marks.conversationId !== forConversation || !marks.active) return;
      if (!turn) return endConversation(`${tag} Conversation ended (no response)`);
      if (!sequential) console.log("[GroupChat] Got response from:", str(turn.speaker_name));
      marks.lastTurn = Math.max(marks.lastTurn, int(turn.turn_number));
      if (sequential) marks.prefetchInFlight = false;
      else marks.requestInFlight = false;
      await present(turn);
    } catch (err) {
      if (!sequential) {
        setError(`Error: ${errorText(err)}`);
        setBusy(false);
        setStage({ stage: "idle" });
      } else {
        console.error("[AutoContinue] Error:", err);
        if (marks.conversationId === forConversation) endConversation("[AutoContinue] Conversation ended after an error");
      }
    } finally {
      if (sequential) marks.prefetchInFlight = false;
      marks.requestInFlight = false;
      setTick((t) => t + 1);
    }
  };
  const sequentialContinue = () => {
    if (marks.prefetchInFlight || marks.requestInFlight) return;
    console.log("[AutoContinue] No prefetch in progress, continuing sequentially");
    void requestTurn(true);
  };
  const continueByHand = () => {
    if (!marks.conversationId || !signedIn() || marks.requestInFlight || !marks.autoContinue || marks.paused) return;
    if (marks.prefetchInFlight) return console.log("[GroupChat] Skipping continue - prefetch in progress");
    void requestTurn(false);
  };

  // The driver: with nothing being revealed, the next turn comes from a ready pipeline, one being prepared, or a new request.
  useEffect(() => {
    if (typewriterId || !active || paused) return;
    let poll: ReturnType<typeof setInterval> | null = null;
    const go = () => marks.autoContinue && !marks.paused && !marks.presenting && marks.active;
    const timer = setTimeout(() => {
      if (!go() || prepared.playReady()) return;
      if (!prepared.preparing()) return sequentialContinue();
      poll = setInterval(() => {
        const going = go();
        if (going) console.log("[Prefetch] Polling for ready pipeline...");
        const done = !going || prepared.playReady();
        if (!done && prepared.preparing()) return;
        if (poll) clearInterval(poll);
        if (!done) sequentialContinue();
      }, POLL_MS);
    }, NEXT_TURN_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (poll) clearInterval(poll);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [typewriterId, active, paused, tick]);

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
    marks.autoContinue = true;
    marks.requestInFlight = true;
    turns.showOwn(userMessage(0), true);
    followEnd.scrollToEnd();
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
      marks.conversationId = id;
      marks.lastTurn = int(first.turn_number);
      setActiveBoth(true);
      marks.requestInFlight = false;
      await present(first);
    } catch (err) {
      setError(`Failed to start conversation: ${errorText(err)}`);
      setBusy(false);
      setStage({ stage: "idle" });
      marks.autoContinue = false;
    } finally {
      marks.requestInFlight = false;
    }
  };

  const inject = async () => {
    const text = input.trim();
    if (!text || !marks.conversationId || !userId || !password) return;
    marks.lastTurn += 1;
    turns.showOwn(userMessage(marks.lastTurn), false);
    followEnd.scrollToEnd();
    setInput("");
    try {
      await chatApi.now.injectGroupMessage(marks.conversationId, text);
      if (marks.paused) resume();
      else if (!busy && !typewriterId) continueByHand();
    } catch (err) {
      setError(`Failed to send message: ${errorText(err)}`);
    }
  };

  const send = () => void (marks.active ? inject() : start());

  /** Holds the flow (`pause`) or lets it go on by itself again. */
  const holdFlow = (hold: boolean) => {
    marks.paused = hold;
    setPaused(hold);
    marks.autoContinue = !hold;
  };
  const resume = () => {
    holdFlow(false);
    if (!typewriterId && !busy) continueByHand();
  };
  const stop = () => {
    setActiveBoth(false);
    holdFlow(false);
    marks.autoContinue = false;
    void audio.get().stopAudio().catch(() => {});
    setStage({ stage: "idle" });
    setBusy(false);
    prepared.clear();
    setNextSpeaker(null);
    marks.requestInFlight = false;
    marks.prefetchInFlight = false;
    marks.presenting = false;
    turns.stopReveal();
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

  return {
    messages: turns.messages,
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
    activity,
    typewriterId,
    audioElement,
    wispOf,
    speaks,
    listRef: followEnd.listRef,
    onListScroll: followEnd.onListScroll,
    inputRef: composer.inputRef,
    send,
    pause: () => holdFlow(true),
    resume,
    stop,
    attach: () => void attach(),
    insertEmoji: composer.insertEmoji,
    ...dictation,
    onKeyDown: composer.enterSends(() => {
      if (!busy) send();
    }),
    onTypewriterComplete: turns.revealDone,
  };
}

export type GroupChatEngine = ReturnType<typeof useGroupChatEngine>;
