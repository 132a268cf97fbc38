import { useCallback, useEffect, useRef, useState } from "react";
import { answerError, errorText, speakOrTell } from "../shared/errorText";
import type { Connection, Wisp } from "../shared/records";
import { useComposer } from "../shared/useComposer";
import { useLatest } from "../shared/useLatest";
import { useDictation, appendDictated } from "../shared/useDictation";
import { openDialog } from "../shell/os/dialog";
import { readTextFile } from "../shell/os/fs";
import { chatUploads } from "../shell/frame/chatUploads";
import { audio, session } from "../shell/ports";
import { socialApi, type Participants } from "./api";
import { blockKey, postTurn, type HubBlock } from "./hub";
import { useHubSession } from "./useHubSession";
import { timeline, useP2PActions } from "./useP2PActions";
import { blockTurn, cleanTurnText, composeMessage, localList, readTurn, remoteText, speechText, succeeded, turnKey, userTurn, type AttachedFile, type Turn } from "./turns";

type Stage = "idle" | "processing" | "generating_tts";
interface Indicator {
  stage: Stage;
  speakerId?: string;
  speakerName?: string;
}

export interface P2PConversationProps {
  selected: Wisp[];
  roster: Wisp[];
  connections: Connection[];
}

const AUTO_CONTINUE_MS = 500;
// Before the answer to the user's message is presented: a moment after the user's turn shows,
// and another once the audio of the turn before has stopped.
const USER_REPLY_SETTLE_MS = 50;
const AUDIO_STOP_MS = 100;
const NO_FILES: AttachedFile[] = [];

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const frames = async (n: number) => {
  for (let i = 0; i < n; i++) await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
};

/** The wisp that speaks a turn: a selected wisp by id, else a roster wisp by id or commitment, else by name. */
function speakerOf(turn: Turn, selected: Wisp[], roster: Wisp[]): Wisp | undefined {
  return (
    selected.find((w) => w.wisp_id === turn.speaker_id) ??
    roster.find((w) => w.wisp_id === turn.speaker_id || w.commitment === turn.speaker_id) ??
    roster.find((w) => w.name === turn.speaker_name)
  );
}


/**
 * The engine of a network conversation: the session and its hub socket, the invited connections,
 * the turns (started, continued, sent by the user, arrived from other owners), the automatic flow
 * with pause and resume, speech, attachments and dictation. The views only draw what it holds.
 */
export function useP2PConversation({ selected, roster, connections }: P2PConversationProps) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const audioElement = audio.use((s) => s.audioElement);

  const [invited, setInvited] = useState<string[]>([]);
  const [conversationId, setConversationId] = useState<string | null>(null);
  const [history, setHistory] = useState<Turn[]>([]);
  const composer = useComposer();
  const { input, setInput } = composer;
  // Attachments wait in the page-wide message store, under the key of this group of wisps.
  const uploadKey = `group_${selected.map((w) => w.wisp_id).join("_")}`;
  const files = (chatUploads.use((s) => s.uploadedFilesByWisp[uploadKey]) ?? NO_FILES) as AttachedFile[];
  const clearFiles = () => chatUploads.get().clearUploadedFiles(uploadKey);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [typingKey, setTypingKey] = useState<string | null>(null);
  const [pending, setPending] = useState<Turn | null>(null);
  const [running, setRunning] = useState(false);
  const [indicator, setIndicator] = useState<Indicator>({ stage: "idle" });
  const [userMessageInFlight, setUserMessageInFlight] = useState(false);
  // Nothing new for the local wisps to answer: the flow waits for a remote turn or the user.
  const [waiting, setWaiting] = useState(false);
  const actions = useP2PActions(selected, conversationId, history.length, running || starting);
  const hub = useHubSession((block) => void onBlock(block));
  const { sessionId } = hub;

  // Marks read inside callbacks that outlive a render.
  const live = useLatest({ conversationId, sessionId, running, userId, password, selected, invited, connections, typingKey, pending });
  const continueInFlight = useRef(false);
  const presentingKey = useRef<string | null>(null);
  const seenBlocks = useRef(new Set<string>());
  const continueNow = useRef<() => void>(() => {});
  // Flows waiting for the screen to reach a state; woken after every render and when a mark changes.
  const waiters = useRef<{ ready: () => boolean; resolve: () => void }[]>([]);
  const when = (ready: () => boolean) => (ready() ? Promise.resolve() : new Promise<void>((resolve) => waiters.current.push({ ready, resolve })));
  const wake = () => {
    const due = waiters.current.filter((w) => w.ready());
    waiters.current = waiters.current.filter((w) => !due.includes(w));
    for (const w of due) w.resolve();
  };
  useEffect(wake);
  // The turn on screen is over: typed out, nothing pending or being presented.
  const whenSettled = () => when(() => !live.current.typingKey && !live.current.pending && presentingKey.current === null);
  // Local turns posted to the hub and not yet in the history: an answer to one waits for it, so the
  // other side's turn never shows before the turn it answers.
  const outgoing = useRef(0);
  const whenSent = () => when(() => outgoing.current === 0 && !live.current.pending);
  const sending = async (run: () => Promise<void>) => {
    outgoing.current += 1;
    try {
      await run();
    } finally {
      outgoing.current -= 1;
      wake();
    }
  };

  const dictation = useDictation({
    onFinal: (said) => setInput((text) => appendDictated(text, said)),
    onError: setError,
    onStart: () => setError(null),
  });

  // The history follows its end when a turn is added, a start begins or ends, or a typing ends.
  const messagesRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = messagesRef.current;
    if (el && typeof el.scrollTo === "function") el.scrollTo({ top: el.scrollHeight, behavior: "smooth" });
  }, [history.length, starting, typingKey]);

  const ownCommitments = new Set(selected.map((w) => w.commitment).filter((c): c is string => !!c));
  const invitable = connections.filter((c) => !ownCommitments.has(c.commitment));
  const texts = (): Participants => ({ localWisps: localList(live.current.selected), remoteConnections: remoteText(live.current.invited, live.current.connections, live.current.selected) });

  const append = (turn: Turn) => setHistory((h) => [...h, turn]);

  const present = useCallback(
    async (turn: Turn) => {
      const key = turnKey(turn);
      if (presentingKey.current === key) return;
      presentingKey.current = key;
      setPending(turn);
      const speaker = speakerOf(turn, live.current.selected, roster);
      const voice = turn.voice_model || speaker?.voice_model || "";
      let spoken = !!voice && !!speaker && speaker.tts_enabled === true;
      if (spoken && speaker && live.current.userId && live.current.password !== null) {
        setIndicator({ stage: "generating_tts", speakerId: speaker.wisp_id, speakerName: speaker.name });
        console.log("[TTS] Generating audio for", speaker.name);
        spoken = await speakOrTell(() => audio.get().playTTS(speaker.wisp_id, speechText(cleanTurnText(turn.message))), "TTS error:", setError);
      }
      if (spoken) setTypingKey(key);
      append(turn);
      setPending(null);
      setStarting(false);
      setIndicator({ stage: "idle" });
      if (!spoken) presentingKey.current = null;
    },
    [roster],
  );

  const postAndPresent = (turn: Turn) =>
    sending(async () => {
      const { sessionId: sid, userId: uid, password: pw } = live.current;
      await hub.ready();
      if (sid && uid && pw !== null) await postTurn(sid, turn);
      await present(turn);
    });

  const continueOnce = async () => {
    const { conversationId: cid, sessionId: sid, userId: uid, password: pw, running: run } = live.current;
    if (!cid || !uid || pw === null || !run || continueInFlight.current) return;
    continueInFlight.current = true;
    setIndicator({ stage: "processing" });
    try {
      const answer = await socialApi.now.continueConversation(cid, sid ?? "", texts());
      const a = answer as { waiting?: unknown; response?: unknown } | null;
      if (succeeded(answer) && a?.waiting === true && !a.response) {
        setWaiting(true);
        setIndicator({ stage: "idle" });
        return;
      }
      const turn = succeeded(answer) ? readTurn(a?.response) : null;
      if (!turn) throw new Error(answerError(answer) || "No response from P2P conversation");
      await postAndPresent(turn);
    } catch (err) {
      console.error("Failed to continue conversation:", err);
      setError(`Failed to continue conversation: ${errorText(err)}`);
      setStarting(false);
      setRunning(false);
      setIndicator({ stage: "idle" });
    } finally {
      continueInFlight.current = false;
    }
  };
  continueNow.current = () => void continueOnce();

  const onBlock = async (block: HubBlock) => {
    const { conversationId: cid, sessionId: sid, userId: uid, password: pw, selected: sel } = live.current;
    const creator = typeof block.creator_commitment === "string" ? block.creator_commitment : "";
    if (!creator || sel.some((w) => w.commitment === creator)) return;
    if (!cid || !sid || !uid || pw === null) return;
    // The hub announces a block when it is new and again when it is final: it shows once.
    const key = blockKey(block);
    if (!key || seenBlocks.current.has(key)) return;
    seenBlocks.current.add(key);
    try {
      const answer = await socialApi.now.injectBlock(cid, sid, JSON.stringify(block), creator, texts());
      if (!succeeded(answer)) throw new Error(answerError(answer) || "Block refused");
      const recorded = (answer as { turn?: unknown }).turn;
      const checked = readTurn(recorded);
      const recordedNumber = recorded && typeof recorded === "object" ? (recorded as { turn_number?: unknown }).turn_number : undefined;
      const connection = live.current.connections.find((c) => c.commitment === creator);
      await whenSent();
      append(
        blockTurn(block, cid, {
          name: checked?.speaker_name || connection?.name,
          message: checked?.message,
          turnNumber: typeof recordedNumber === "number" ? recordedNumber : undefined,
        }),
      );
      setWaiting(false);
      if (live.current.running) continueNow.current();
    } catch (err) {
      console.error("Failed to inject remote block:", err);
    }
  };

  // The automatic flow: one more turn 500 ms after things settle.
  useEffect(() => {
    if (typingKey || pending || starting || userMessageInFlight || !running || waiting || !conversationId) return;
    const timer = setTimeout(() => continueNow.current(), AUTO_CONTINUE_MS);
    return () => clearTimeout(timer);
  }, [typingKey, pending, starting, userMessageInFlight, running, waiting, conversationId, history]);

  const hasInput = input.trim() !== "" || files.length > 0;

  const start = async () => {
    if (!hasInput || selected.length === 0 || !userId || password === null) return;
    if (invited.length === 0 && selected.length < 2) {
      setError("Please select at least one connection or another local Wisp");
      return;
    }
    const message = composeMessage(input, files);
    setHistory([userTurn(userId, message, "pending")]);
    setInput("");
    setError(null);
    setStarting(true);
    setRunning(true);
    setWaiting(false);
    setIndicator({ stage: "processing" });
    try {
      const sid = await hub.ensure(selected, invited, { userId, password });
      live.current.sessionId = sid;
      const answer = await socialApi.now.startConversation(sid, message, texts());
      if (!succeeded(answer)) throw new Error(answerError(answer) || "Failed to start P2P conversation");
      const a = answer as { conversation_id?: unknown; response?: unknown };
      const cid = typeof a.conversation_id === "string" ? a.conversation_id : null;
      setConversationId(cid);
      live.current.conversationId = cid;
      setHistory([userTurn(userId, message, cid ?? "")]);
      clearFiles();
      const turn = readTurn(a.response);
      if (turn) await postAndPresent(turn);
      else {
        // Nothing to present: the start is over all the same.
        setStarting(false);
        setIndicator({ stage: "idle" });
      }
    } catch (err) {
      console.error("Failed to start conversation:", err);
      setError(`Failed to start conversation: ${errorText(err)}`);
      setStarting(false);
      setRunning(false);
      setIndicator({ stage: "idle" });
      setHistory([]);
    }
  };

  const send = async () => {
    if (!hasInput || !conversationId || !userId || password === null) return;
    const message = composeMessage(input, files);
    setInput("");
    clearFiles();
    setError(null);
    continueInFlight.current = false;
    setUserMessageInFlight(true);
    setIndicator({ stage: "processing", speakerName: "You" });
    try {
      const answer = await socialApi.now.sendUserMessage(conversationId, sessionId ?? "", message, texts());
      const a = answer as { user_message?: unknown; wisp_response?: unknown } | null;
      const mine = readTurn(a?.user_message);
      const reply = readTurn(a?.wisp_response);
      if (!succeeded(answer) || !mine || !reply) throw new Error(answerError(answer) || "Failed to send P2P user message");
      await sending(async () => {
        if (sessionId) await postTurn(sessionId, reply);
        // The answer waits for the turn on screen to finish.
        await whenSettled();
        append(mine);
        await frames(3);
        setIndicator({ stage: "idle" });
        await wait(USER_REPLY_SETTLE_MS);
        setUserMessageInFlight(false);
        setWaiting(false);
        // What was being said is cut off before the answer speaks (the sound plays outside the page).
        await audio.get().stopAudio().catch((err: unknown) => console.error("Failed to stop audio:", err));
        await wait(AUDIO_STOP_MS);
        await present(reply);
      });
    } catch (err) {
      console.error("Failed to inject user message:", err);
      setError(`Failed to send message: ${errorText(err)}`);
      setUserMessageInFlight(false);
      setIndicator({ stage: "idle" });
    }
  };

  const pause = () => {
    setRunning(false);
    continueInFlight.current = false;
    setIndicator({ stage: "idle" });
  };
  const resume = () => {
    setRunning(true);
    live.current.running = true;
    setWaiting(false);
    if (conversationId && !starting && !pending) continueNow.current();
  };

  const attach = async () => {
    if (selected.length === 0) return;
    try {
      const path = await openDialog({});
      if (!path) return;
      const data = await readTextFile(path);
      chatUploads.get().addUploadedFile(uploadKey, { name: path.split(/[\\/]/).pop() || "unknown", path, data, type: "text" });
    } catch (err) {
      console.error("Failed to upload file:", err);
      setError(`Failed to upload file: ${errorText(err)}`);
    }
  };

  const invitedNames = invited.map((c) => {
    const local = roster.find((w) => w.commitment === c);
    const conn = connections.find((x) => x.commitment === c);
    return { c, name: local?.name ?? conn?.name ?? c.slice(0, 8), model: local?.ai_model ?? "Remote Wisp" };
  });
  const showProgress = indicator.stage !== "generating_tts" && (starting || indicator.stage === "processing" || (running && !typingKey && !pending && !waiting));
  const indicatorWisp = indicator.speakerId ? roster.find((w) => w.wisp_id === indicator.speakerId) : undefined;

  return {
    userId,
    audioElement,
    sessionId,
    invited,
    toggleInvited: (commitment: string) => setInvited((list) => (list.includes(commitment) ? list.filter((x) => x !== commitment) : [...list, commitment])),
    invitedNames,
    invitable,
    hubConnected: hub.hubConnected,
    conversationId,
    history,
    items: timeline(history, actions),
    input,
    setInput,
    hasInput,
    files,
    removeFile: (index: number) => files[index] && chatUploads.get().removeUploadedFile(uploadKey, files[index].name),
    starting,
    running,
    error,
    typingKey,
    typingDone: (turn: Turn) => {
      setTypingKey(null);
      presentingKey.current = null;
      console.log("[Typewriter] Completed for:", turn.speaker_name, turn.turn_number);
    },
    indicator,
    indicatorWisp,
    showProgress,
    messagesRef,
    inputRef: composer.inputRef,
    dictation,
    insertEmoji: composer.insertEmoji,
    attach: () => void attach(),
    submit: () => void (conversationId ? send() : start()),
    pause,
    resume,
    onKeyDown: composer.enterSends(() => {
      if (!starting) void (conversationId ? send() : start());
    }),
  };
}

export type P2PConversation = ReturnType<typeof useP2PConversation>;
