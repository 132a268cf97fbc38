import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import { listen } from "../shell/native";
import { chatApi } from "./api";
import { openDialog } from "../shell/os/dialog";
import { readFile } from "../shell/os/fs";
import { audio, session } from "../shell/ports";
import { createRecognizer, type Recognizer } from "../shell/os/speech";
import { readUpload } from "./attachments";
import { insertEmojiInto } from "../shared/EmojiButton";
import type { UploadedFile } from "./messageStore";
import { speechText } from "./replyText";

export const DEFAULT_COLOR = "#8B5CF6";
const NEXT_TURN_DELAY_MS = 500;
const PREFETCH_DELAY_MS = 100;
const POLL_MS = 100;

export interface Turn {
  conversation_id?: unknown;
  turn_number?: unknown;
  speaker_id?: unknown;
  speaker_name?: unknown;
  message?: unknown;
  timestamp?: unknown;
  next_speaker_id?: unknown;
  tool_calls?: unknown;
}

export interface GroupMessage {
  id: string;
  speakerId: string;
  speakerName: string;
  content: string;
  timestamp: number;
  turnNumber: number;
  isUser: boolean;
}

type Stage = "idle" | "processing" | "generating_tts" | "playing";
type PipelineStatus = "idle" | "processing" | "generating_tts" | "ready";
interface Pipeline {
  status: PipelineStatus;
  turn: Turn | null;
  audioPath: string | null;
  name: string;
}
export interface ToolCall {
  action_type: string;
  timestamp: number;
  speakerId: string;
  status: string;
  input: unknown;
  result: unknown;
  messageId?: string;
}

/** A turn read defensively: anything the page cannot use reads as absent. */
function readTurn(value: unknown): Turn | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Turn) : null;
}
const str = (v: unknown) => (typeof v === "string" ? v : "");
const int = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The turn's words with thinking notes and tool blocks removed: what is shown. */
export function groupDisplayText(message: string): string {
  return message
    .replace(/<think>[\s\S]*?<\/think>/gi, "")
    .replace(/\[ACTION\][\s\S]*?\[\/ACTION\]/g, "")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
/** And what is spoken. */
export const groupSpeechText = (message: string) => speechText(groupDisplayText(message));

/**
 * The engine of a group conversation: the turns, the pipelines that prepare the next speaker while
 * the current one speaks, the automatic flow with pause and stop, the user's own turns, tool calls,
 * attachments and dictation. The views only draw what it holds.
 */
export function useGroupChatEngine({ selected, roster }: { selected: Wisp[]; roster: Wisp[] }) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const audioElement = audio.use((s) => s.audioElement);
  const [messages, setMessages] = useState<GroupMessage[]>([]);
  const [input, setInput] = useState("");
  const [uploads, setUploads] = useState<UploadedFile[]>([]);
  const [active, setActive] = useState(false);
  const [paused, setPaused] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [stage, setStage] = useState<{ stage: Stage; name?: string; id?: string }>({ stage: "idle" });
  const [pipelines, setPipelines] = useState<Record<string, Pipeline>>({});
  const [toolCalls, setToolCalls] = useState<ToolCall[]>([]);
  const [typewriterId, setTypewriterId] = useState<string | null>(null);
  const [, setCurrentSpeaker] = useState<string | null>(null);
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
  const pipelinesRef = useRef<Record<string, Pipeline>>({});
  const toolCallsRef = useRef<ToolCall[]>([]);
  const listRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const wispsRef = useRef({ selected, roster });
  wispsRef.current = { selected, roster };
  const creds = useRef({ userId, password });
  creds.current = { userId, password };

  const setPipeline = useCallback((wispId: string, change: Partial<Pipeline> | null) => {
    const name = wispsRef.current.roster.find((w) => w.wisp_id === wispId)?.name ?? wispId;
    const next = { ...pipelinesRef.current };
    if (change === null) next[wispId] = { status: "idle", turn: null, audioPath: null, name };
    else next[wispId] = { ...(next[wispId] ?? { status: "idle", turn: null, audioPath: null, name }), ...change };
    pipelinesRef.current = next;
    setPipelines(next);
  }, []);
  const setTools = (update: (calls: ToolCall[]) => ToolCall[]) => {
    toolCallsRef.current = update(toolCallsRef.current).sort((a, b) => a.timestamp - b.timestamp);
    setToolCalls(toolCallsRef.current);
  };
  const setActiveBoth = (on: boolean) => {
    activeRef.current = on;
    setActive(on);
  };

  const wispOf = (id: string) => wispsRef.current.roster.find((w) => w.wisp_id === id) ?? null;
  const speaks = (w: Wisp | null) => Boolean(w?.tts_enabled && w.voice_model);

  const attachTools = (turn: Turn, speakerId: string, messageId: string) => {
    setTools((calls) => {
      const next = calls.map((c) => (c.speakerId === speakerId && !c.messageId ? { ...c, messageId } : c));
      const listed = Array.isArray(turn.tool_calls) ? turn.tool_calls : [];
      for (const raw of listed) {
        const t = readTurn(raw) as Record<string, unknown> | null;
        if (!t || typeof t.timestamp !== "number" || next.some((c) => c.timestamp === t.timestamp)) continue;
        next.push({ action_type: str(t.action_type), timestamp: t.timestamp, speakerId, status: str(t.status), input: t.parameters, result: t.result, messageId });
      }
      return next;
    });
  };

  const appendTurn = (turn: Turn, id: string, speakerId: string) => {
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
    setCurrentSpeaker(speakerId);
    setBusy(false);
  };

  const schedulePrefetch = (next: string) => {
    setNextSpeaker(next);
    if (!autoContinue.current || pausedRef.current) return;
    setTimeout(() => {
      if (autoContinue.current && !pausedRef.current) void prefetch(next);
    }, PREFETCH_DELAY_MS);
  };

  const speakFailed = (label: string, err: unknown) => {
    const text = errorText(err);
    console.error(label, err);
    if (!text.includes("TTS skipped")) setError(`TTS error: ${text}`);
  };

  const present = async (turn: Turn) => {
    const id = `${str(turn.conversation_id) || conversationId.current}-${int(turn.turn_number)}`;
    if (messageIds.current.has(id)) {
      console.log(`[ProcessResponse] Message ${id} already exists, skipping duplicate`);
      return;
    }
    presenting.current = true;
    const speakerId = str(turn.speaker_id);
    const wisp = wispOf(speakerId);
    const { userId: u, password: p } = creds.current;
    if (speaks(wisp) && u && p) {
      setStage({ stage: "generating_tts", name: wisp?.name, id: speakerId });
      try {
        await audio.get().playTTS(speakerId, groupSpeechText(str(turn.message)));
      } catch (err) {
        speakFailed("TTS error:", err);
      }
    }
    attachTools(turn, speakerId, id);
    appendTurn(turn, id, speakerId);
    console.log(`[GroupChat] Response from ${str(turn.speaker_name)}, next_speaker_id: ${str(turn.next_speaker_id) || "none"}`);
    if (str(turn.next_speaker_id)) schedulePrefetch(str(turn.next_speaker_id));
  };

  const continueTurn = (): Promise<Turn | null> =>
    chatApi.now.continueGroup(conversationId.current ?? "", wispsRef.current.selected.map((w) => w.wisp_id)).then(readTurn);

  const prefetch = async (wispId: string) => {
    if (prefetchInFlight.current) return console.log(`[Prefetch] Already fetching, skipping prefetch for ${wispId}`);
    const current = pipelinesRef.current[wispId];
    if (current && current.status !== "idle") return console.log(`[Prefetch] Wisp ${wispId} already active (${current.status}), skipping`);
    const { userId: u, password: p } = creds.current;
    if (!conversationId.current || !u || !p) return console.log("[Prefetch] Missing required data");
    const forConversation = conversationId.current;
    prefetchInFlight.current = true;
    setPipeline(wispId, { status: "processing" });
    setStage({ stage: "processing", name: wispOf(wispId)?.name, id: wispId });
    try {
      const turn = await continueTurn();
      if (conversationId.current !== forConversation || !activeRef.current) {
        setPipeline(wispId, null); // stopped meanwhile: the turn is not shown
        return;
      }
      if (!turn) {
        console.log("[Prefetch] No response (conversation ended)");
        setPipeline(wispId, null);
        return;
      }
      lastTurn.current = Math.max(lastTurn.current, int(turn.turn_number));
      let speaker = str(turn.speaker_id);
      if (speaker !== wispId) {
        console.log(`[Prefetch] Speaker mismatch: expected ${wispId}, got ${speaker}`);
        setPipeline(wispId, null);
        setNextSpeaker(speaker);
      }
      if (!speaker) speaker = wispId;
      setPipeline(speaker, { status: "generating_tts", turn });
      setStage({ stage: "generating_tts", name: wispOf(speaker)?.name, id: speaker });
      let path: string | null = null;
      if (speaks(wispOf(speaker))) {
        try {
          path = await audio.get().prefetchTTS(speaker, groupSpeechText(str(turn.message)));
        } catch (err) {
          console.error("[Prefetch] TTS error:", err);
        }
      }
      setPipeline(speaker, { status: "ready", turn, audioPath: path });
    } catch (err) {
      console.error(`[Prefetch] Error for wisp ${wispId}:`, err);
      setPipeline(wispId, null);
      setStage({ stage: "idle" });
    } finally {
      prefetchInFlight.current = false;
      setTick((t) => t + 1);
    }
  };

  const playReady = async (wispId: string) => {
    const pipe = pipelinesRef.current[wispId];
    if (!pipe?.turn) return;
    if (presenting.current) return console.log("[Prefetch] Already playing, skipping");
    const turn = pipe.turn;
    const id = `${str(turn.conversation_id) || conversationId.current}-${int(turn.turn_number)}`;
    if (messageIds.current.has(id)) {
      setPipeline(wispId, null);
      return;
    }
    presenting.current = true;
    const wisp = wispOf(wispId);
    attachTools(turn, wispId, id);
    const { userId: u, password: p } = creds.current;
    if (speaks(wisp) && u && p) {
      try {
        if (pipe.audioPath) await audio.get().playPrefetchedTTS(pipe.audioPath, groupSpeechText(str(turn.message)));
        else {
          setStage({ stage: "generating_tts", name: wisp?.name, id: wispId });
          await audio.get().playTTS(wispId, groupSpeechText(str(turn.message)));
        }
      } catch (err) {
        speakFailed(pipe.audioPath ? "Prefetched TTS playback error:" : "TTS error:", err);
      }
    }
    appendTurn(turn, id, wispId);
    setPipeline(wispId, null);
    if (str(turn.next_speaker_id)) schedulePrefetch(str(turn.next_speaker_id));
  };

  const endConversation = (log: string) => {
    console.log(log);
    setActiveBoth(false);
    autoContinue.current = false;
    setBusy(false);
    setStage({ stage: "idle" });
  };

  const sequentialContinue = async () => {
    if (prefetchInFlight.current || requestInFlight.current) return;
    console.log("[AutoContinue] No prefetch in progress, continuing sequentially");
    prefetchInFlight.current = true;
    requestInFlight.current = true;
    setBusy(true);
    setStage({ stage: "processing" });
    const forConversation = conversationId.current;
    try {
      const turn = await continueTurn();
      if (conversationId.current !== forConversation || !activeRef.current) return;
      if (!turn) endConversation("[AutoContinue] Conversation ended (no response)");
      else {
        lastTurn.current = Math.max(lastTurn.current, int(turn.turn_number));
        prefetchInFlight.current = false;
        await present(turn);
      }
    } catch (err) {
      console.error("[AutoContinue] Error:", err);
      if (conversationId.current === forConversation) endConversation("[AutoContinue] Conversation ended after an error");
    } finally {
      prefetchInFlight.current = false;
      requestInFlight.current = false;
      setTick((t) => t + 1);
    }
  };

  const continueByHand = async () => {
    const { userId: u, password: p } = creds.current;
    if (!conversationId.current || !u || !p || requestInFlight.current || !autoContinue.current || pausedRef.current) return;
    if (prefetchInFlight.current) return console.log("[GroupChat] Skipping continue - prefetch in progress");
    requestInFlight.current = true;
    setBusy(true);
    setStage({ stage: "processing", name: nextSpeaker ? wispOf(nextSpeaker)?.name : undefined });
    const forConversation = conversationId.current;
    try {
      const turn = await continueTurn();
      if (conversationId.current !== forConversation || !activeRef.current) return;
      if (!turn) endConversation("[GroupChat] Conversation ended (no response)");
      else {
        console.log("[GroupChat] Got response from:", str(turn.speaker_name));
        lastTurn.current = Math.max(lastTurn.current, int(turn.turn_number));
        requestInFlight.current = false;
        await present(turn);
      }
    } catch (err) {
      setError(`Error: ${errorText(err)}`);
      setBusy(false);
      setStage({ stage: "idle" });
    } finally {
      requestInFlight.current = false;
      setTick((t) => t + 1);
    }
  };

  // The driver: with nothing being revealed, the next turn comes from a ready pipeline, one being prepared, or a new request.
  useEffect(() => {
    if (typewriterId || !active || paused) return;
    let poll: ReturnType<typeof setInterval> | null = null;
    const go = () => autoContinue.current && !pausedRef.current && !presenting.current && activeRef.current;
    const timer = setTimeout(() => {
      if (!go()) return;
      const ready = Object.entries(pipelinesRef.current).find(([, p]) => p.status === "ready" && p.turn);
      if (ready) {
        console.log(`[Prefetch] Found ready pipeline, playing ${ready[1].name}`);
        void playReady(ready[0]);
        return;
      }
      if (Object.values(pipelinesRef.current).some((p) => p.status === "processing" || p.status === "generating_tts")) {
        poll = setInterval(() => {
          if (!go()) {
            if (poll) clearInterval(poll);
            return;
          }
          console.log("[Prefetch] Polling for ready pipeline...");
          const found = Object.entries(pipelinesRef.current).find(([, p]) => p.status === "ready" && p.turn);
          if (found) {
            if (poll) clearInterval(poll);
            void playReady(found[0]);
          } else if (!Object.values(pipelinesRef.current).some((p) => p.status === "processing" || p.status === "generating_tts")) {
            if (poll) clearInterval(poll);
            void sequentialContinue();
          }
        }, POLL_MS);
        return;
      }
      void sequentialContinue();
    }, NEXT_TURN_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (poll) clearInterval(poll);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [typewriterId, active, paused, tick]);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let gone = false;
    void listen<Record<string, unknown>>("tool-call-event", (e) => {
      const p = e.payload ?? {};
      console.log("[ToolEvent] Received:", p);
      if (typeof p.timestamp !== "number") return;
      const stamp = p.timestamp;
      setTools((calls) => {
        const found = calls.find((c) => c.timestamp === stamp);
        if (found) return calls.map((c) => (c === found ? { ...c, status: str(p.status) || c.status, result: p.result ?? c.result } : c));
        return [...calls, { action_type: str(p.action_type), timestamp: stamp, speakerId: str(p.speaker_id), status: str(p.status), input: p.parameters, result: p.result }];
      });
    }).then((u) => (gone ? u() : (unlisten = u)));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const onTypewriterComplete = () => {
    console.log("[Typewriter] Complete");
    presenting.current = false;
    setTypewriterId(null);
    setCurrentSpeaker(null);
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

  const start = async () => {
    const text = input.trim();
    if ((!text && uploads.length === 0) || selected.length < 2 || !userId || !password) return;
    setBusy(true);
    setError(null);
    setStage({ stage: "processing" });
    autoContinue.current = true;
    requestInFlight.current = true;
    const opening: GroupMessage = { id: `user-${Date.now()}`, speakerId: "user", speakerName: userId, content: input, timestamp: Date.now(), turnNumber: 0, isUser: true };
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
      if (!id || !first) throw typeof (answer as { error?: unknown } | null)?.error === "string" ? (answer as { error: string }).error : "no conversation was started";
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
    const message: GroupMessage = { id: `user-${Date.now()}`, speakerId: "user", speakerName: userId, content: input, timestamp: Date.now(), turnNumber: lastTurn.current, isUser: true };
    messageIds.current.add(message.id);
    setMessages((m) => [...m, message]);
    setInput("");
    try {
      await chatApi.now.injectGroupMessage(conversationId.current, text);
      if (pausedRef.current) resume();
      else if (!busy && !typewriterId) void continueByHand();
    } catch (err) {
      setError(`Failed to send message: ${errorText(err)}`);
    }
  };

  const send = () => void (activeRef.current ? inject() : start());

  const pause = () => {
    pausedRef.current = true;
    setPaused(true);
    autoContinue.current = false;
  };
  const resume = () => {
    pausedRef.current = false;
    setPaused(false);
    autoContinue.current = true;
    if (!typewriterId && !busy) void continueByHand();
  };
  const stop = () => {
    setActiveBoth(false);
    autoContinue.current = false;
    pausedRef.current = false;
    setPaused(false);
    void audio.get().stopAudio().catch(() => {});
    setStage({ stage: "idle" });
    setBusy(false);
    pipelinesRef.current = {};
    setPipelines({});
    setCurrentSpeaker(null);
    setNextSpeaker(null);
    requestInFlight.current = false;
    prefetchInFlight.current = false;
    presenting.current = false;
    setTypewriterId(null);
  };

  const attach = async () => {
    try {
      const picked = await openDialog({ multiple: true });
      const paths = Array.isArray(picked) ? picked : picked ? [picked] : [];
      const files: UploadedFile[] = [];
      for (const path of paths) {
        const file = readUpload(path, await readFile(path));
        if (file.type !== "binary") files.push(file);
      }
      setUploads((u) => [...u, ...files]);
    } catch (err) {
      setError(`Failed to upload file: ${errorText(err)}`);
    }
  };

  // Dictation: the whole transcript replaces the input while the recogniser listens.
  const toggleDictation = () => {
    if (dictating) {
      recognizer.current?.stop();
      return;
    }
    const r = createRecognizer();
    if (!r) {
      setError("Speech recognition not supported in this browser");
      return;
    }
    r.onresult = (results) => setInput(results.map((x) => x.transcript).join(""));
    r.onerror = (err) => {
      console.error("Speech recognition error:", err);
      setDictating(false);
    };
    r.onend = () => setDictating(false);
    recognizer.current = r;
    try {
      r.start();
      setDictating(true);
    } catch (err) {
      console.error("Speech recognition error:", err);
    }
  };
  useEffect(() => () => recognizer.current?.stop(), []);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      if (!busy) send();
    }
  };

  const unattached = toolCalls.filter((c) => !c.messageId);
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
    toolCalls,
    unattached,
    activity: activityLine(unattached, stage, active, pipelines, busy, wispOf),
    typewriterId,
    audioElement,
    wispOf,
    speaks,
    listRef,
    inputRef,
    send,
    pause,
    resume,
    stop,
    attach: () => void attach(),
    insertEmoji: (emoji: string) => insertEmojiInto(inputRef, input, setInput, emoji),
    dictating,
    toggleDictation,
    onKeyDown,
    onTypewriterComplete,
  };
}

export type GroupChatEngine = ReturnType<typeof useGroupChatEngine>;

function activityLine(
  unattached: ToolCall[],
  stage: { stage: Stage; name?: string; id?: string },
  active: boolean,
  pipelines: Record<string, Pipeline>,
  busy: boolean,
  wispOf: (id: string) => Wisp | null,
): { name?: string; color?: string; text: string } | null {
  if (unattached.some((c) => c.status === "in_progress")) return null;
  const colour = (id?: string) => (id ? wispOf(id)?.favorite_color || DEFAULT_COLOR : undefined);
  if (unattached.length > 0) {
    const c = unattached[0];
    return { name: wispOf(c.speakerId)?.name, color: colour(c.speakerId), text: stage.stage === "generating_tts" ? "generating audio" : "processing response" };
  }
  if (active) {
    for (const [id, p] of Object.entries(pipelines)) {
      if (p.status === "processing") return { text: "processing response" };
      if (p.status === "generating_tts") return { name: p.name, color: colour(id), text: "generating audio" };
      if (p.status === "ready") return { name: p.name, color: colour(id), text: "ready" };
    }
  }
  if (stage.stage === "processing" || stage.stage === "generating_tts")
    return { name: stage.name, color: colour(stage.id), text: stage.stage === "processing" ? "processing response" : "generating audio" };
  if (busy) return { text: "processing response" };
  return null;
}
