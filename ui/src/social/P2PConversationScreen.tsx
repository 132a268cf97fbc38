import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../shared/Button";
import { cx } from "../shared/cx";
import { EmojiButton, insertEmojiInto } from "../shared/EmojiButton";
import { errorText } from "../shared/errorText";
import type { Connection, Wisp } from "../shared/records";
import { ReplyImages } from "../shell/replyImages";
import { ToolCallCard } from "../shared/ToolCallCard";
import { TypewriterText } from "../shared/TypewriterText";
import { useDictation, appendDictated } from "../shared/useDictation";
import { avatarOf, WispAvatar } from "../shell/wispAvatar";
import { nameInitial } from "../shared/wispInitial";
import { invoke } from "../shell/native";
import { openDialog } from "../shell/os/dialog";
import { readTextFile } from "../shell/os/fs";
import { audio, session } from "../shell/ports";
import { blockKey, openHubSocket, postTurn, type HubBlock, type HubSocket } from "./hub";
import { actionPosition, useP2PActions } from "./useP2PActions";
import {
  blockTurn,
  cleanTurnText,
  composeMessage,
  imagesIn,
  localList,
  readTurn,
  remoteText,
  speechText,
  turnKey,
  userTurn,
  type AttachedFile,
  type Turn,
} from "./turns";

type Stage = "idle" | "processing" | "generating_tts";
interface Indicator {
  stage: Stage;
  speakerId?: string;
  speakerName?: string;
}

interface Props {
  selected: Wisp[];
  roster: Wisp[];
  connections: Connection[];
}

const AUTO_CONTINUE_MS = 500;
const answerError = (a: unknown) => (a && typeof a === "object" && typeof (a as { error?: unknown }).error === "string" ? (a as { error: string }).error : "");
const succeeded = (a: unknown) => !!a && typeof a === "object" && (a as { success?: unknown }).success === true;

/**
 * The "P2P Network" face of the Chat tab: the selected local wisps and invited connections hold
 * one conversation; the backend runs the local turns, the hub carries them between owners.
 */
/** The wisp that speaks a turn: a selected wisp by id, else a roster wisp by id or commitment, else by name. */
function speakerOf(turn: Turn, selected: Wisp[], roster: Wisp[]): Wisp | undefined {
  return (
    selected.find((w) => w.wisp_id === turn.speaker_id) ??
    roster.find((w) => w.wisp_id === turn.speaker_id || w.commitment === turn.speaker_id) ??
    roster.find((w) => w.name === turn.speaker_name)
  );
}

export function P2PConversationScreen({ selected, roster, connections }: Props) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const audioElement = audio.use((s) => s.audioElement);

  const [sessionId, setSessionId] = useState<string | null>(null);
  const [invited, setInvited] = useState<string[]>([]);
  const [hubConnected, setHubConnected] = useState(false);
  const [conversationId, setConversationId] = useState<string | null>(null);
  const [history, setHistory] = useState<Turn[]>([]);
  const [input, setInput] = useState("");
  const [files, setFiles] = useState<AttachedFile[]>([]);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [typingKey, setTypingKey] = useState<string | null>(null);
  const [pending, setPending] = useState<Turn | null>(null);
  const [running, setRunning] = useState(false);
  const [indicator, setIndicator] = useState<Indicator>({ stage: "idle" });
  const [userMessageInFlight, setUserMessageInFlight] = useState(false);
  // Nothing new for the local wisps to answer: the flow waits for a remote turn or the user.
  const [waiting, setWaiting] = useState(false);
  const actions = useP2PActions(selected, userId, password, conversationId, history.length, running || starting);

  // Marks read inside callbacks that outlive a render.
  const live = useRef({ conversationId, sessionId, running, userId, password, selected, invited, connections });
  live.current = { conversationId, sessionId, running, userId, password, selected, invited, connections };
  const continueInFlight = useRef(false);
  const presentingKey = useRef<string | null>(null);
  const seenBlocks = useRef(new Set<string>());
  const hubSocket = useRef<HubSocket | null>(null);
  const continueNow = useRef<() => void>(() => {});

  useEffect(() => () => hubSocket.current?.close(), []);

  const inputRef = useRef<HTMLTextAreaElement>(null);
  const dictation = useDictation({
    onFinal: (said) => setInput((text) => appendDictated(text, said)),
    onError: setError,
    onStart: () => setError(null),
  });
  const insertEmoji = (emoji: string) => insertEmojiInto(inputRef, input, setInput, emoji);

  // The history follows its end when a turn is added, a start begins or ends, or a typing ends.
  const messagesRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = messagesRef.current;
    if (el && typeof el.scrollTo === "function") el.scrollTo({ top: el.scrollHeight, behavior: "smooth" });
  }, [history.length, starting, typingKey]);

  const ownCommitments = new Set(selected.map((w) => w.commitment).filter((c): c is string => !!c));
  const invitable = connections.filter((c) => !ownCommitments.has(c.commitment));
  const texts = () => ({ localWisps: localList(live.current.selected), remoteConnections: remoteText(live.current.invited, live.current.connections, live.current.selected) });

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
        try {
          await audio.get().playTTS(live.current.userId, speaker.wisp_id, speechText(cleanTurnText(turn.message)), live.current.password);
        } catch (err) {
          console.error("TTS error:", err);
          // The same words twice in a row are spoken once; that is no fault to show.
          if (!errorText(err).includes("TTS skipped")) setError(`TTS error: ${errorText(err)}`);
          spoken = false;
        }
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

  const postAndPresent = async (turn: Turn) => {
    const { sessionId: sid, userId: uid, password: pw } = live.current;
    await hubSocket.current?.ready;
    if (sid && uid && pw !== null) await postTurn(sid, turn, { userId: uid, password: pw });
    await present(turn);
  };

  const continueOnce = async () => {
    const { conversationId: cid, sessionId: sid, userId: uid, password: pw, running: run } = live.current;
    if (!cid || !uid || pw === null || !run || continueInFlight.current) return;
    continueInFlight.current = true;
    setIndicator({ stage: "processing" });
    try {
      const answer = await invoke("continue_p2p_conversation", { userId: uid, password: pw, conversationId: cid, sessionId: sid ?? "", ...texts() });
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
      const answer = await invoke("inject_p2p_block", {
        userId: uid,
        password: pw,
        conversationId: cid,
        sessionId: sid,
        blockData: JSON.stringify(block),
        fromCommitment: creator,
        ...texts(),
      });
      if (!succeeded(answer)) throw new Error(answerError(answer) || "Block refused");
      const recorded = (answer as { turn?: unknown }).turn;
      const checked = readTurn(recorded);
      const recordedNumber = recorded && typeof recorded === "object" ? (recorded as { turn_number?: unknown }).turn_number : undefined;
      const connection = live.current.connections.find((c) => c.commitment === creator);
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
  const onBlockRef = useRef(onBlock);
  onBlockRef.current = onBlock;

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
      let sid = sessionId;
      if (!sid) {
        const made = await invoke("create_p2p_session", {
          userId,
          password,
          wispId: selected[0].wisp_id,
          localWisps: localList(selected),
          remoteCommitments: invited.join(","),
          topic: "",
        });
        if (!succeeded(made) || typeof made?.session_id !== "string" || !made.session_id) {
          throw new Error(answerError(made) || "Failed to create P2P session");
        }
        sid = made.session_id;
        setSessionId(sid);
        live.current.sessionId = sid;
        hubSocket.current?.close();
        hubSocket.current = openHubSocket(sid, { userId, password, wispId: selected[0].wisp_id }, {
          onConnected: setHubConnected,
          onBlock: (b) => void onBlockRef.current(b),
        });
      }
      const answer = await invoke("start_p2p_conversation", { userId, password, sessionId: sid, initialPrompt: message, ...texts() });
      if (!succeeded(answer)) throw new Error(answerError(answer) || "Failed to start P2P conversation");
      const a = answer as { conversation_id?: unknown; response?: unknown };
      const cid = typeof a.conversation_id === "string" ? a.conversation_id : null;
      setConversationId(cid);
      live.current.conversationId = cid;
      setHistory([userTurn(userId, message, cid ?? "")]);
      setFiles([]);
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
    setFiles([]);
    setError(null);
    continueInFlight.current = false;
    setUserMessageInFlight(true);
    setIndicator({ stage: "processing", speakerName: "You" });
    try {
      const answer = await invoke("send_p2p_user_message", { userId, password, conversationId, sessionId: sessionId ?? "", message, ...texts() });
      const a = answer as { user_message?: unknown; wisp_response?: unknown } | null;
      const mine = readTurn(a?.user_message);
      const reply = readTurn(a?.wisp_response);
      if (!succeeded(answer) || !mine || !reply) throw new Error(answerError(answer) || "Failed to send P2P user message");
      if (sessionId) await postTurn(sessionId, reply, { userId, password });
      append(mine);
      setIndicator({ stage: "idle" });
      setUserMessageInFlight(false);
      setWaiting(false);
      await present(reply);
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
      setFiles((f) => [...f, { name: path.split(/[\\/]/).pop() || "unknown", path, data, type: "text" }]);
    } catch (err) {
      console.error("Failed to upload file:", err);
      setError(`Failed to upload file: ${errorText(err)}`);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      if (starting) return;
      void (conversationId ? send() : start());
    }
  };

  if (selected.length === 0) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
        <h2 className="text-xl font-semibold text-primary">P2P Network Conversation</h2>
        <p className="text-secondary">Select at least one Wisp to start a P2P conversation</p>
      </div>
    );
  }

  const invitedNames = invited.map((c) => {
    const local = roster.find((w) => w.commitment === c);
    const conn = connections.find((x) => x.commitment === c);
    return { c, name: local?.name ?? conn?.name ?? c.slice(0, 8), model: local?.ai_model ?? "Remote Wisp" };
  });
  const showProgress = indicator.stage !== "generating_tts" && (starting || indicator.stage === "processing" || (running && !typingKey && !pending && !waiting));
  // Turns and tool actions by position (an action just before its wisp's next turn), then time.
  const items = [
    ...history.map((turn) => ({ pos: turn.turn_number, time: turn.timestamp, turn, action: null })),
    ...actions.map((action) => ({ pos: actionPosition(action, history), time: action.timestamp, turn: null, action })),
  ].sort((a, b) => a.pos - b.pos || a.time - b.time);
  const sorted = history;
  const indicatorWisp = indicator.speakerId ? roster.find((w) => w.wisp_id === indicator.speakerId) : undefined;

  return (
    <div className="flex h-full flex-col" aria-label="P2P conversation">
      <header className="flex flex-wrap items-center gap-3 border-b border-glass-border px-4 py-2">
        {selected.map((w) => (
          <span key={w.wisp_id} className="flex items-center gap-2 text-sm">
            <WispAvatar wisp={w} size={24} />
            <span className="text-primary">{w.name}</span>
            <span className="text-tertiary">{w.ai_model}</span>
          </span>
        ))}
        {invitedNames.map(({ c, name, model }) => (
          <span key={c} className="text-sm text-secondary">
            {name} (P2P) <span className="text-tertiary">{model}</span>
          </span>
        ))}
      </header>

      {!conversationId && invitable.length > 0 && (
        <section className="border-b border-glass-border px-4 py-3" aria-label="Invite connections">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-semibold text-primary">Invite Connections ({invited.length} selected)</h3>
            {hubConnected && <span className="text-xs text-accent-success">Connected</span>}
          </div>
          <p className="text-xs text-tertiary">Select remote Wisps to join this P2P conversation</p>
          <div className="mt-2 flex flex-wrap gap-2">
            {invitable.map((c) => {
              const on = invited.includes(c.commitment);
              return (
                <button
                  key={c.commitment}
                  type="button"
                  className={cx("glass-button px-3 py-1 text-sm", on && "border-accent-primary text-accent-primary")}
                  onClick={() => setInvited((list) => (on ? list.filter((x) => x !== c.commitment) : [...list, c.commitment]))}
                >
                  {c.name}
                  {on ? " ✓" : ""}
                </button>
              );
            })}
          </div>
        </section>
      )}

      {sessionId && (
        <div className="flex items-center gap-3 px-4 py-1 text-xs text-secondary" aria-label="Hub status">
          <span className={cx("h-2 w-2 rounded-full", hubConnected ? "bg-accent-success" : "bg-text-tertiary")} title={hubConnected ? "Hub connected" : "Hub not connected"} />
          <span>P2P Network</span>
          <span>Session: {sessionId.slice(0, 8)}...</span>
          <span>{invited.length} remote participant(s)</span>
        </div>
      )}

      <div ref={messagesRef} className="min-h-0 flex-1 space-y-3 overflow-y-auto px-4 py-3" aria-label="P2P messages">
        {sorted.length === 0 && (
          <p className="py-8 text-center text-secondary">
            {invited.length > 0 || selected.length > 1
              ? "Start a P2P conversation by typing a message below"
              : "Select connections above or add more local Wisps to start"}
          </p>
        )}
        {items.map(({ turn, action }, i) => {
          if (!turn) {
            const w = roster.find((x) => x.wisp_id === action!.wispId);
            return (
              <ToolCallCard
                key={`action-${action!.wispId}-${action!.timestamp}-${action!.action_type}`}
                toolName={action!.action_type}
                input={action!.parameters}
                result={action!.result}
                status={action!.status}
                accentColor={/^#[0-9a-fA-F]{6}$/.test(w?.favorite_color ?? "") ? w!.favorite_color! : "#8888ff"}
                label={w?.name ?? "Unknown"}
                avatarUrl={w ? avatarOf(w) : null}
              />
            );
          }
          const mine = turn.speaker_id === userId;
          const key = turnKey(turn);
          const text = mine ? turn.message : cleanTurnText(turn.message);
          // Drawn by identity only: a remote wisp that shares a name with one of ours keeps its own face.
          const speaker = mine ? undefined : roster.find((w) => w.wisp_id === turn.speaker_id || w.commitment === turn.speaker_id);
          // A turn of this owner's wisps, not one that arrived from another owner.
          const ours = speaker?.wisp_id === turn.speaker_id;
          return (
            <div key={`${key}-${i}`} className={cx("flex gap-2", mine ? "justify-end" : "justify-start")} data-turn={key} data-speaker={turn.speaker_name}>
              {!mine && <SpeakerAvatar wisp={speaker} name={turn.speaker_name} />}
              <div className={cx("flex max-w-[75%] flex-col", mine ? "items-end" : "items-start")}>
                {!mine && <span className="text-xs text-secondary">{turn.speaker_name}</span>}
                {!mine && <TurnImages message={turn.message} ours={ours} />}
                <div className={cx("glass-card whitespace-pre-wrap px-3 py-2 text-sm", mine && "bg-accent-primary/20")}>
                  {!mine && key === typingKey ? (
                    <TypewriterText
                      text={text}
                      audioElement={audioElement}
                      onComplete={() => {
                        setTypingKey(null);
                        presentingKey.current = null;
                        console.log("[Typewriter] Completed for:", turn.speaker_name, turn.turn_number);
                      }}
                    />
                  ) : (
                    <Linked text={text} />
                  )}
                </div>
                <span className="text-[10px] text-tertiary">Turn {turn.turn_number}</span>
              </div>
            </div>
          );
        })}
        {showProgress && (
          <p className="flex items-center gap-2 text-sm text-secondary" role="status">
            {indicator.speakerId && <SpeakerAvatar wisp={indicatorWisp} name={indicator.speakerName ?? ""} size={20} />}
            {indicator.speakerName ? `${indicator.speakerName} ` : ""}processing response...
          </p>
        )}
        {indicator.stage === "generating_tts" && (
          <p className="flex items-center gap-2 text-sm text-secondary" role="status">
            <SpeakerAvatar wisp={indicatorWisp} name={indicator.speakerName ?? ""} size={20} />
            {indicator.speakerName} generating audio...
          </p>
        )}
      </div>

      {error && (
        <p className="mx-4 rounded border border-accent-danger/40 bg-accent-danger/10 px-3 py-2 text-sm text-accent-danger" role="alert">
          Error: {error}
        </p>
      )}

      {files.length > 0 && (
        <ul className="flex flex-wrap gap-2 px-4 pt-2 text-xs">
          {files.map((f, i) => (
            <li key={`${f.path}-${i}`} className="glass-card flex items-center gap-1 px-2 py-1">
              {f.name}
              <button type="button" aria-label={`Remove ${f.name}`} onClick={() => setFiles((list) => list.filter((_, j) => j !== i))}>
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}

      <div className="flex items-end gap-2 border-t border-glass-border px-4 py-3">
        <Button
          variant="ghost"
          size="sm"
          onClick={dictation.toggle}
          disabled={starting}
          title={dictation.listening ? "Stop dictation" : "Dictate"}
          aria-pressed={dictation.listening}
          className={cx(dictation.listening && "animate-pulse text-accent-danger")}
        >
          {dictation.listening ? "⏹️" : "🎤"}
        </Button>
        <Button variant="ghost" size="sm" onClick={() => void attach()} disabled={starting} title="Attach a file">
          📎
        </Button>
        <EmojiButton onPick={insertEmoji} disabled={starting} closeOn={history.length} />
        {conversationId &&
          (running ? (
            <Button variant="ghost" size="sm" onClick={pause} disabled={starting} title="Pause Conversation">
              ⏸️
            </Button>
          ) : (
            <Button variant="ghost" size="sm" onClick={resume} disabled={starting} title="Resume Conversation">
              ▶️
            </Button>
          ))}
        <textarea
          ref={inputRef}
          aria-label="P2P message"
          className="glass-input min-h-[44px] flex-1 resize-none px-3 py-2 text-sm"
          rows={2}
          value={input}
          disabled={starting}
          placeholder={conversationId ? "Type to join the conversation..." : `Start a group conversation with ${selected.map((w) => w.name).join(", ")}...`}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <Button variant="primary" size="sm" disabled={starting || !hasInput} onClick={() => void (conversationId ? send() : start())}>
          {conversationId ? "Send Message" : "Start Conversation"}
        </Button>
      </div>

      {conversationId && (
        <p className="px-4 pb-2 text-xs text-tertiary">
          {running
            ? `🟢 Conversation running • ID: ${conversationId.slice(0, 8)}... • You can join anytime by typing a message`
            : `⏸️ Conversation paused • ID: ${conversationId.slice(0, 8)}... • Type a message or click Resume to continue`}
        </p>
      )}
    </div>
  );
}

/** The text with its web addresses as links that open in a new window. */
function Linked({ text }: { text: string }) {
  const parts = text.split(/(https?:\/\/[^\s]+)/g);
  return (
    <>
      {parts.map((part, i) =>
        /^https?:\/\//.test(part) ? (
          <a key={i} href={part} target="_blank" rel="noreferrer noopener" className="text-accent-primary underline">
            {part.length > 40 ? `${part.slice(0, 40)}...` : part}
          </a>
        ) : (
          <span key={i}>{part}</span>
        ),
      )}
    </>
  );
}

/** A speaker's picture: a wisp's avatar, or the initial of a name the hub gave. */
function SpeakerAvatar({ wisp, name, size = 28 }: { wisp: Wisp | undefined; name: string; size?: number }) {
  if (wisp) return <WispAvatar wisp={wisp} size={size} />;
  return (
    <span
      className="flex shrink-0 items-center justify-center rounded-full border-2 border-accent-secondary font-bold text-accent-secondary"
      style={{ width: size, height: size, fontSize: size / 2 }}
      aria-hidden
    >
      {nameInitial(name)}
    </span>
  );
}

const isWebAddress = (src: string) => /^https?:\/\//i.test(src);

/** Another owner's turn may name any path of this machine: only our own wisps' local images are shown. */
function TurnImages({ message, ours }: { message: string; ours: boolean }) {
  const found = imagesIn(message);
  return <ReplyImages sources={ours ? found : found.filter(isWebAddress)} />;
}
