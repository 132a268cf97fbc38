import { Fragment, useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Button } from "../shared/Button";
import { errorText } from "../shared/errorText";
import { TypewriterText } from "../shared/TypewriterText";
import type { ChatResponse, Wisp } from "../shared/records";
import { emit, invoke, listen } from "../shell/native";
import { openDialog } from "../shell/os/dialog";
import { readFile } from "../shell/os/fs";
import { createRecognizer } from "../shell/os/speech";
import { audio, session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { useChainStateStore } from "./ChainStateProvider";
import { attachmentSummary, composeMessage, readUpload, type Composed } from "./attachments";
import { useChatMessageStore, type ChatMessage } from "./messageStore";
import { EmojiButton, insertEmojiInto } from "../shared/EmojiButton";
import { cleanReply, imagesIn, speechText } from "./replyText";
import { ReplyImages } from "../shell/replyImages";
import { ChatToolCard, toolPhrase } from "./ToolCallCard";
import { cardsAbove, cardsAfterLastReply } from "./toolPlacement";
import { useToolActivity } from "./useToolActivity";
import { correctSpeech, SILENCE_EVENT, silenceTimeout, StreamListener, WakeListener } from "./voiceControl";
import { WispAvatar } from "../shell/wispAvatar";
import { WispInfoPanel } from "./WispInfoPanel";

const SESSION_EXPIRED = "Session expired. Please log out and log back in.";
const BACKEND_FAILED = "Backend failed. Please try again or check the logs for details.";
const BINARY_REFUSED = "Sorry, I cannot read binary files. Please upload images (.png, .jpg), documents (.pdf, .txt, .md, .json) instead.";
export const INTERRUPTED = "*[interrupted]*";
const NO_RECOGNIZER = "Speech recognition not supported in this browser";
const STREAM_SEND_FAILED = "Stream Mode send failed. Please try again.";

type Stage = "response" | "document" | null;

/** A streamed reply while it is being spoken. */
interface Streaming {
  tokens: string;
  fullText: string | null;
  finished: number;
  sentence: string;
  replyId: string;
  blockNumber: number | null;
}

/** The conversation with one wisp: messages, tool activity, streamed and spoken replies, attachments. */
export function ChatInterface({
  wisp,
  onModelChange,
  shown = true,
  roster = [],
  onWoken,
}: {
  wisp: Wisp | null;
  onModelChange: (wispId: string, model: string) => void;
  /** False while the Chat tab shows another of its views: this one stays mounted but hidden. */
  shown?: boolean;
  /** The wisps whose wake phrase ("hey" and the name) brings their chat to the front. */
  roster?: Wisp[];
  /** A wake phrase was heard: the host shows this view. */
  onWoken?: () => void;
}) {
  const wispId = wisp?.wisp_id ?? null;
  const inFront = useTabStore((s) => s.currentTab === "dashboard") && shown;
  const messages = useChatMessageStore((s) => (wispId ? s.messagesByWisp[wispId] : undefined)) ?? [];
  const uploads = useChatMessageStore((s) => (wispId ? s.uploadedFilesByWisp[wispId] : undefined)) ?? [];
  const userId = session.use((s) => s.userId);
  const isPlaying = audio.use((s) => s.isPlaying);
  const [input, setInput] = useState("");
  const [sending, setSending] = useState(false);
  const [stage, setStage] = useState<Stage>(null);
  const [error, setError] = useState<string | null>(null);
  const [retryText, setRetryText] = useState<string | null>(null);
  const [currentModel, setCurrentModel] = useState<string | null>(null);
  const [generatingAudio, setGeneratingAudio] = useState(false);
  // A spoken reply that was not streamed: its text shows in step with its sound, whole once the sound ends or is stopped.
  const [revealing, setRevealing] = useState<string | null>(null);
  useEffect(() => {
    if (!isPlaying) setRevealing(null);
  }, [isPlaying]);
  const [streamView, setStreamView] = useState<string | null>(null);
  const sendingRef = useRef(false);
  const streamRef = useRef<Streaming | null>(null);
  // Bumped when a streamed reply starts: the reveal below ticks only while one runs.
  const [streamStarts, setStreamStarts] = useState(0);
  // Whether the failed turn left a block behind: only then does Retry or Discard remove one.
  const failedTurnWroteBlock = useRef(false);
  const listRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  // Whether the user was reading the end of the list when it last scrolled; reading further up is left alone.
  const nearEnd = useRef(true);

  const onModel = useCallback(
    (model: string) => {
      setCurrentModel(model);
      if (wispId) onModelChange(wispId, model);
    },
    [wispId, onModelChange],
  );
  const tools = useToolActivity(wispId, sending, stage, setStage, onModel);

  const store = useChatMessageStore.getState;
  const scrollToEnd = () => requestAnimationFrame(() => listRef.current?.scrollTo({ top: listRef.current.scrollHeight }));

  // The selected wisp's chain is watched while it is selected, so its context stays current.
  useEffect(() => {
    if (!wispId) return;
    const chain = useChainStateStore.getState();
    void chain.startWatching(wispId);
    return () => void chain.stopWatching(wispId);
  }, [wispId]);

  // Typing can start at once when the chat comes to the front or another wisp is chosen.
  useEffect(() => {
    if (!inFront || !wispId) return;
    const t = setTimeout(() => inputRef.current?.focus(), 100);
    return () => clearTimeout(t);
  }, [inFront, wispId]);

  useEffect(() => {
    setError(null);
    setRetryText(null);
    setCurrentModel(null);
    setGeneratingAudio(false);
    setStreamView(null);
  }, [wispId]);

  // Stream events carry no wisp: they belong to the turn streaming now.
  useEffect(() => {
    const offs = [
      listen<{ token?: string }>("tts-text-token", (e) => {
        const s = streamRef.current;
        if (!s || typeof e.payload?.token !== "string") return;
        s.tokens += e.payload.token;
        if (sendingRef.current) {
          sendingRef.current = false;
          setSending(false);
          setStage(null);
        }
      }),
      listen<{ full_text?: string }>("tts-stream-end", (e) => {
        if (streamRef.current && typeof e.payload?.full_text === "string") streamRef.current.fullText = e.payload.full_text;
      }),
    ];
    return () => offs.forEach((p) => void p.then((off) => off()));
  }, []);

  /** The share of the streamed reply heard so far. */
  const heardChars = useCallback((wholeSentence: boolean) => {
    const s = streamRef.current;
    if (!s) return 0;
    const { startedAt, duration, currentSentence } = audio.get();
    const progress = Math.min(1, (performance.now() - startedAt) / 1000 / (duration || 5));
    return s.finished + (currentSentence ? (wholeSentence ? currentSentence.length : Math.ceil(currentSentence.length * progress)) : 0);
  }, []);

  // The streamed reply shown in step with its speech, and added once speech is over.
  useEffect(() => {
    let quietSince: number | null = null;
    const tick = setInterval(() => {
      const s = streamRef.current;
      if (!s || !wispId) {
        clearInterval(tick);
        return;
      }
      const { currentSentence, isPlaying: playing } = audio.get();
      if (currentSentence !== s.sentence) {
        if (s.sentence) s.finished += s.sentence.length + 1;
        s.sentence = currentSentence;
      }
      const shown = (s.fullText ?? s.tokens).slice(0, heardChars(false));
      setStreamView(cleanReply(shown || ""));
      if (!playing && s.fullText !== null) {
        quietSince ??= Date.now();
        if (Date.now() - quietSince >= 1000) {
          store().addMessage(wispId, {
            id: s.replyId,
            sender: "wisp",
            wispName: wisp?.name,
            content: cleanReply(s.fullText),
            images: imagesIn(s.fullText),
            timestamp: new Date(),
            blockNumber: s.blockNumber ?? undefined,
          });
          streamRef.current = null;
          setStreamView(null);
        }
      } else {
        quietSince = null;
      }
    }, 50);
    return () => clearInterval(tick);
  }, [wispId, wisp?.name, heardChars, store, streamStarts]);

  const interrupt = useCallback(
    (typedSend: boolean, addMessage = true) => {
      const s = streamRef.current;
      if (!s || !wispId || !userId) return;
      const spoken = heardChars(typedSend);
      streamRef.current = null;
      setStreamView(null);
      void audio.get().stopAudio();
      const password = session.get().password ?? "";
      invoke("cancel_stream", { userId, wispId, password, spokenChars: spoken }).catch(() => undefined);
      audio.get().resetStreamingState();
      const heard = s.tokens.slice(0, spoken);
      if (addMessage && heard.trim()) {
        const sessionCards = tools.cards.filter((c) => c.fromSession).map((c) => c.blockNumber);
        store().addMessage(wispId, {
          id: s.replyId,
          sender: "wisp",
          wispName: wisp?.name,
          content: `${cleanReply(heard)}\n\n${INTERRUPTED}`,
          images: imagesIn(heard),
          timestamp: new Date(),
          blockNumber: sessionCards.length ? Math.min(...sessionCards) - 1 : undefined,
        });
      }
    },
    [wispId, userId, wisp?.name, heardChars, tools.cards, store],
  );

  const fail = (text: string, retry: string, wroteBlock: boolean) => {
    setError(text);
    setRetryText(retry);
    failedTurnWroteBlock.current = wroteBlock;
  };

  const showReply = async (answer: ChatResponse) => {
    if (!wisp || !wispId) return;
    if (answer.current_model) {
      setCurrentModel(answer.current_model);
      onModelChange(wispId, answer.current_model);
      void emit("wisp-model-changed", { wispId, newModel: answer.current_model, newProvider: answer.current_provider ?? undefined });
    }
    if (answer.streaming) {
      const s = streamRef.current;
      if (s) {
        s.blockNumber = answer.block_number ?? null;
        // A stream that stopped before its end still leaves the whole reply.
        s.fullText ??= answer.response ?? s.tokens;
      }
      return;
    }
    const content = cleanReply(answer.response ?? "");
    const last = store().getMessages(wispId).at(-1);
    if (last?.sender === "wisp" && last.content === content) return;
    const message: ChatMessage = {
      id: String(Date.now() + 1),
      sender: "wisp",
      wispName: answer.wisp_name ?? wisp.name,
      content,
      images: imagesIn(answer.response ?? ""),
      timestamp: answer.timestamp ? new Date(answer.timestamp * 1000) : new Date(),
      blockNumber: answer.block_number ?? undefined,
    };
    if (wisp.tts_enabled && userId) {
      setGeneratingAudio(true);
      try {
        await audio.get().playTTS(userId, wispId, speechText(content), session.get().password ?? "");
        if (audio.get().isPlaying) setRevealing(message.id);
      } catch (err) {
        const text = errorText(err);
        if (!text.includes("TTS skipped")) setError(`TTS error: ${text}`);
      } finally {
        setGeneratingAudio(false);
      }
    }
    store().addMessage(wispId, message);
  };

  const sendText = async (text: string): Promise<ChatResponse | null> => {
    const password = session.get().password ?? "";
    if (!wispId || !userId) return null;
    if (wisp?.tts_enabled) {
      streamRef.current = { tokens: "", fullText: null, finished: 0, sentence: "", replyId: String(Date.now() + 1), blockNumber: null };
      setStreamStarts((n) => n + 1);
      audio.get().startStreamingPlayback();
      return invoke("send_message_streaming", { userId, wispId, message: text, password });
    }
    return invoke("send_message", { userId, wispId, message: text, password });
  };

  const send = async (override?: string) => {
    if (sendingRef.current) return;
    if (streamRef.current) interrupt(true);
    const text = override ?? input;
    const files = wispId ? store().getUploadedFiles(wispId) : [];
    if ((!text.trim() && files.length === 0) || !wisp || !wispId || !userId) return;
    const password = session.get().password;
    if (password === null) {
      setError(SESSION_EXPIRED);
      return;
    }
    sendingRef.current = true;
    store().addMessage(wispId, { id: String(Date.now()), sender: "user", content: text + attachmentSummary(files), timestamp: new Date() });
    setInput("");
    store().clearUploadedFiles(wispId);
    setSending(true);
    setStage("response");
    setError(null);
    setRetryText(null);
    scrollToEnd();
    try {
      if (files.length === 0) {
        const answer = await sendText(text);
        if (answer?.success && answer.response != null) await showReply(answer);
        else {
          streamRef.current = null;
          audio.get().resetStreamingState();
          fail(answer?.error || "Failed to get response from wisp", text, answer?.block_number != null);
        }
        return;
      }
      if (files.some((f) => f.type === "binary")) {
        setError(BINARY_REFUSED);
        return;
      }
      const composed: Composed = composeMessage(text, files);
      if (composed.hasPdf || composed.images.length) setStage("document");
      const descriptions: string[] = [];
      for (const [i, image] of composed.images.entries()) {
        const n = composed.images.length;
        const question = text.trim() || (n === 1 ? "Please describe this image." : `Please describe image ${i + 1} of ${n}.`);
        const answer = await invoke("analyze_image", { userId, wispId, password, imageBase64: image.data.split(",")[1] ?? "", userMessage: question });
        if (!answer?.success || !answer.description) throw answer?.error || `Failed to analyze image ${i + 1}`;
        descriptions.push(n > 1 ? `**Image ${i + 1}:**\n${answer.description}` : answer.description);
      }
      const described = descriptions.join("\n\n");
      if (!composed.hasDocuments) {
        await showReply({ success: true, response: described, wisp_name: wisp.name });
        return;
      }
      const answer = await invoke("send_message", { userId, wispId, message: composed.text, password });
      if (!answer?.success || answer.response == null) throw answer?.error || "Failed to get response from wisp";
      await showReply({ ...answer, response: described ? `${described}\n\n${answer.response}` : answer.response });
    } catch (err) {
      console.error("Failed to process message:", err);
      streamRef.current = null;
      audio.get().resetStreamingState();
      // A turn refused before the backend ran (a rate limit, a lost backend) left no block.
      fail(BACKEND_FAILED, text, false);
    } finally {
      sendingRef.current = false;
      setSending(false);
      setStage(null);
    }
  };

  const removeFailedTurn = () => {
    if (!wispId) return;
    const list = store().getMessages(wispId);
    const lastUser = list.map((m) => m.sender).lastIndexOf("user");
    if (lastUser < 0) return;
    store().clearMessages(wispId);
    list.slice(0, lastUser).forEach((m) => store().addMessage(wispId, m));
  };

  const discardBlockIfWritten = async (): Promise<boolean> => {
    if (!failedTurnWroteBlock.current || !wispId || !userId) return true;
    const answer = await invoke("discard_last_block", { userId, wispId, password: session.get().password ?? "" });
    failedTurnWroteBlock.current = false;
    if (answer?.success !== true) {
      console.error("Failed to discard block:", answer?.error);
      return false;
    }
    return true;
  };

  const retry = async () => {
    const text = retryText ?? "";
    await discardBlockIfWritten().catch((err) => console.error("Failed to discard block before retry:", err));
    setError(null);
    setRetryText(null);
    removeFailedTurn();
    setInput(text);
    setTimeout(() => void send(text), 100);
  };

  const discard = async () => {
    const ok = await discardBlockIfWritten().catch(() => false);
    if (ok) removeFailedTurn();
    setError(null);
    setRetryText(null);
  };

  // --- Voice: dictation, Stream Mode and the wake phrase. The chat recogniser serves dictation
  // (its own handlers) and Stream Mode (which installs its handlers while on); the wake recogniser
  // listens only while neither uses the microphone.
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
  // Timers and recogniser callbacks outlive a render: they call the newest functions through this.
  const latest = useRef({
    streamTurn: (_text: string) => {},
    wakeActivate: (_wisp: Wisp, _request: string) => {},
    toggleStreamMode: () => {},
    spaceInterrupt: () => {},
    silenceMicrophone: () => {},
  });

  useEffect(() => {
    const reread = () => void (silenceMs.current = silenceTimeout());
    window.addEventListener(SILENCE_EVENT, reread);
    return () => window.removeEventListener(SILENCE_EVENT, reread);
  }, []);

  const [streamCtl] = useState(() => {
    if (!chatRec) return null;
    chatRec.onresult = (results, index) => setInput(correctSpeech(results.slice(index).map((r) => r.transcript).join("")));
    chatRec.onerror = (err) => {
      console.error("Speech recognition error:", err);
      setDictating(false);
    };
    chatRec.onend = () => setDictating(false);
    return new StreamListener(chatRec, {
      busy: () => audio.get().isPlaying || sendingRef.current || streamRef.current !== null,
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

  const toggleDictation = () => {
    if (!chatRec) return;
    if (dictating) {
      chatRec.stop();
      setDictating(false);
      return;
    }
    try {
      chatRec.start();
      setDictating(true);
    } catch (err) {
      console.error("Speech recognition error:", err);
      setError("Failed to start voice recording");
    }
  };

  const startStreamMode = () => {
    if (session.get().isLocked) return;
    if (!chatRec || !streamCtl) {
      setError(NO_RECOGNIZER);
      return;
    }
    if (dictating) {
      chatRec.stop();
      setDictating(false);
    }
    streamModeRef.current = true;
    setStreamMode(true);
    streamCtl.turnOn();
  };
  const stopStreamMode = () => {
    streamCtl?.turnOff();
    streamModeRef.current = false;
    setStreamMode(false);
  };

  /** A turn spoken in Stream Mode: always streamed, so the reply is spoken as it arrives. */
  const streamTurn = async (text: string) => {
    const { password, isLocked } = session.get();
    if (!text.trim() || !userId || password === null || isLocked || !wisp || !wispId || sendingRef.current) return;
    if (streamRef.current) interrupt(false);
    streamCtl?.clearSilence();
    sendingRef.current = true;
    store().addMessage(wispId, { id: String(Date.now()), sender: "user", content: text.charAt(0).toUpperCase() + text.slice(1), timestamp: new Date() });
    setSending(true);
    setStage("response");
    setError(null);
    setRetryText(null);
    scrollToEnd();
    streamRef.current = { tokens: "", fullText: null, finished: 0, sentence: "", replyId: String(Date.now() + 1), blockNumber: null };
    setStreamStarts((n) => n + 1);
    audio.get().startStreamingPlayback();
    try {
      const answer = await invoke("send_message_streaming", { userId, wispId, message: text, password });
      if (!answer?.success || answer.response == null) throw answer?.error || "Failed to get response from wisp";
      await showReply({ ...answer, streaming: true });
    } catch (err) {
      console.error("[StreamMode] Send failed:", err);
      streamRef.current = null;
      audio.get().resetStreamingState();
      setError(STREAM_SEND_FAILED);
    } finally {
      sendingRef.current = false;
      setSending(false);
      setStage(null);
    }
  };

  latest.current = {
    streamTurn: (text) => void streamTurn(text),
    // The wisp's chat is in front by now; Stream Mode opens, then the question goes out.
    wakeActivate: (_woken, request) =>
      later(500, () => {
        if (!streamModeRef.current) startStreamMode();
        if (request) later(300, () => latest.current.streamTurn(request));
      }),
    toggleStreamMode: () => (streamModeRef.current ? stopStreamMode() : startStreamMode()),
    spaceInterrupt: () => {
      if (streamRef.current) interrupt(false);
      else void audio.get().stopAudio();
      streamCtl?.listenAfter(300);
    },
    silenceMicrophone: () => {
      if (streamModeRef.current) stopStreamMode();
      if (dictating) {
        chatRec?.stop();
        setDictating(false);
      }
    },
  };
  useEffect(() => {
    if (locked) latest.current.silenceMicrophone();
  }, [locked]);

  // The microphone shuts while the wisp speaks or a turn is under way.
  const replyStreams = streamView !== null;
  useEffect(() => {
    if (streamMode) streamCtl?.followBusy(isPlaying || sending || replyStreams);
  }, [streamMode, streamCtl, isPlaying, sending, replyStreams]);

  // The wake phrase works from every tab, so it listens whether or not this view is in front.
  const rosterRef = useRef(roster);
  rosterRef.current = roster;
  const onWokenRef = useRef(onWoken);
  onWokenRef.current = onWoken;
  const rosterKey = roster.map((w) => `${w.wisp_id}\u0000${w.name}`).join("\u0001");
  useEffect(() => {
    if (!rosterKey || streamMode || dictating || locked) return;
    const rec = createRecognizer();
    if (!rec) return;
    const wake = new WakeListener<Wisp>(rec, {
      roster: () => rosterRef.current,
      silenceMs: () => silenceMs.current,
      onDetected: (w) => {
        useTabStore.getState().switchTabAndSelect("dashboard", w.wisp_id);
        onWokenRef.current?.();
        setWakeName(w.name);
      },
      onDropped: () => setWakeName(null),
      onActivate: (w, request) => latest.current.wakeActivate(w, request),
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
  useEffect(() => {
    if (!inFront) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.ctrlKey && e.key.toLowerCase() === "m") {
        e.preventDefault();
        latest.current.toggleStreamMode();
        return;
      }
      const typing = e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement;
      if (e.key === " " && !typing && streamModeRef.current && (audio.get().isPlaying || sendingRef.current || streamRef.current)) {
        e.preventDefault();
        latest.current.spaceInterrupt();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [inFront]);

  const escape = () => {
    if (!wispId) return;
    const wasStreaming = streamRef.current !== null;
    if (wasStreaming) interrupt(false, false);
    store().clearMessages(wispId);
    tools.clear();
    setError(null);
    setStreamView(null);
    void audio.get().stopAudio();
    audio.get().resetStreamingState();
    sendingRef.current = false;
    setSending(false);
    setGeneratingAudio(false);
    if (streamModeRef.current) stopStreamMode();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const escapeRef = useRef(escape);
  escapeRef.current = escape;
  // Escape works wherever the focus is, but only on the chat in front: a hidden one keeps its conversation.
  useEffect(() => {
    if (!inFront) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      escapeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [inFront]);

  const lastMessageId = messages.at(-1)?.id;
  const cardCount = tools.cards.length;
  useEffect(() => {
    if (nearEnd.current) scrollToEnd();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- what grew, not how to scroll
  }, [lastMessageId, streamView, generatingAudio, sending, error, cardCount]);

  // A reply revealed letter by letter grows without a new message: follow it while the reader is at the end.
  const follow = () => {
    if (nearEnd.current) scrollToEnd();
  };
  const revealDone = () => {
    setRevealing(null);
    setTimeout(follow, 200);
  };

  const onListScroll = () => {
    const el = listRef.current;
    if (el) nearEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 100;
  };

  const insertEmoji = (emoji: string) => insertEmojiInto(inputRef, input, setInput, emoji);

  const attach = async () => {
    if (!wispId) return;
    try {
      const picked = await openDialog({
        multiple: true,
        filters: [{ name: "Images and Documents", extensions: ["png", "jpg", "jpeg", "gif", "webp", "txt", "md", "json", "pdf"] }],
      });
      for (const path of picked ?? []) store().addUploadedFile(wispId, readUpload(path, await readFile(path)));
    } catch (err) {
      setError(`Failed to upload file: ${errorText(err)}`);
    }
  };

  if (!wisp) {
    return (
      <div className="flex h-full flex-col items-center justify-center text-center">
        <p className="text-lg text-secondary">No wisp selected</p>
        <p className="text-sm text-tertiary">Select a wisp from the roster to start chatting</p>
      </div>
    );
  }

  const lastActive = tools.active.at(-1);
  const pendingCards = sending || generatingAudio || streamView !== null ? cardsAfterLastReply(tools.cards, messages) : [];
  const canSend = !sending && (input.trim() !== "" || uploads.length > 0);

  return (
    <div className="flex h-full flex-col">
      <WispInfoPanel wisp={wisp} currentModel={currentModel} />
      <div ref={listRef} onScroll={onListScroll} className="min-h-0 flex-1 space-y-3 overflow-y-auto px-4 py-3" aria-label="Messages">
        {messages.length === 0 && !sending && <p className="mt-8 text-center text-tertiary">Start a conversation with {wisp.name}</p>}
        {messages.map((m, i) => (
          <Fragment key={m.id}>
            {m.sender === "wisp" && cardsAbove(tools.cards, messages, i).map((c) => <ChatToolCard key={`${c.blockNumber}-${c.timestamp}`} card={c} wisp={wisp} />)}
            <MessageBubble message={m} wisp={wisp} userId={userId ?? ""} revealed={m.id === revealing ? revealDone : undefined} onReveal={follow} />
          </Fragment>
        ))}
        {pendingCards.map((c) => <ChatToolCard key={`${c.blockNumber}-${c.timestamp}`} card={c} wisp={wisp} />)}
        {generatingAudio && <p className="text-sm text-tertiary italic">{wisp.name}: Generating audio...</p>}
        {streamView !== null && (
          <div className="flex items-start gap-2" data-testid="streaming-reply">
            <WispAvatar wisp={wisp} />
            <div className="glass-card max-w-[75%] px-3 py-2 whitespace-pre-wrap">{streamView || "…"}</div>
          </div>
        )}
        {sending && !generatingAudio && (
          <p className="text-sm text-tertiary italic" role="status">
            {wisp.name} is {lastActive ? `${toolPhrase(lastActive.action_type, lastActive.target_model)}...` : stage === "document" ? "processing document..." : "processing response..."}
          </p>
        )}
        {error && (
          <div className="rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-300" role="alert">
            Error: {error}
            {retryText !== null && (
              <div className="mt-2 flex gap-2">
                <Button size="sm" variant="secondary" disabled={sending} onClick={() => void retry()}>Retry</Button>
                <Button size="sm" variant="ghost" disabled={sending} onClick={() => void discard()}>Discard</Button>
              </div>
            )}
          </div>
        )}
        {streamMode && liveTranscript && (
          <div className="flex flex-col items-end" data-testid="live-transcript">
            <span className="text-xs text-tertiary">{userId}</span>
            <div className="max-w-[75%] rounded-lg bg-accent-primary/10 px-3 py-2 whitespace-pre-wrap italic">{liveTranscript}...</div>
          </div>
        )}
      </div>
      {wakeName !== null && (
        <p className="mx-4 mb-1 self-start rounded-full bg-accent-secondary/20 px-3 py-1 text-xs text-accent-secondary" role="status">
          Wake word detected — listening... ({wakeName})
        </p>
      )}
      {streamMode && (
        <p className="flex justify-between px-4 pb-1 text-xs text-accent-primary" role="status" aria-label="Stream Mode">
          <span>
            Stream Mode {listening ? "— listening" : isPlaying || sending || replyStreams ? "— mic paused" : "— waiting"} ({wisp.name})
          </span>
          <span className="text-tertiary">{isPlaying || replyStreams ? "Space to interrupt" : "Ctrl+M to stop"}</span>
        </p>
      )}
      {uploads.length > 0 && (
        <div className="flex flex-wrap gap-2 px-4 pb-1">
          {uploads.map((f) => (
            <span key={f.name} className="glass-card flex items-center gap-1 px-2 py-1 text-xs">
              {f.type === "image" ? "🖼️" : "📄"} {f.name.length > 12 ? `${f.name.slice(0, 12)}...` : f.name}
              <button type="button" aria-label="Remove file" className="cursor-pointer" onClick={() => store().removeUploadedFile(wispId!, f.name)}>✕</button>
            </span>
          ))}
        </div>
      )}
      <div className="flex items-end gap-2 border-t border-glass-border px-4 py-3">
        {chatRec && !streamMode && (
          <Button size="sm" variant="ghost" disabled={sending} title={dictating ? "Stop recording" : "Start voice input"} onClick={toggleDictation}>
            {dictating ? "🔴" : "🎤"}
          </Button>
        )}
        {chatRec && wisp.tts_enabled && (
          <Button
            size="sm"
            variant={streamMode ? "secondary" : "ghost"}
            disabled={sending && !streamMode}
            title={wakeName !== null ? "Wake word detected — listening..." : streamMode ? "Stop Stream Mode (Ctrl+M)" : "Stream Mode — voice conversation (Ctrl+M)"}
            onClick={() => latest.current.toggleStreamMode()}
          >
            {streamMode ? "⏹" : "🎙"}
          </Button>
        )}
        <Button size="sm" variant="ghost" title="Upload file or image" onClick={() => void attach()}>📎</Button>
        <EmojiButton onPick={insertEmoji} closeOn={messages.length} />
        {(isPlaying || streamView !== null) && (
          <Button size="sm" variant="secondary" title="Stop the reply" onClick={() => (streamRef.current ? interrupt(false) : void audio.get().stopAudio())}>
            ⏹ Stop
          </Button>
        )}
        <textarea
          ref={inputRef}
          rows={1}
          value={input}
          disabled={sending}
          placeholder={`Message ${wisp.name}...`}
          aria-label={`Message ${wisp.name}`}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKeyDown}
          className="min-h-9 min-w-0 flex-1 resize-none rounded-lg border border-glass-border bg-secondary/60 px-3 py-2 text-sm placeholder:truncate"
        />
        <Button size="sm" disabled={!canSend} onClick={() => void send()}>Send</Button>
      </div>
    </div>
  );
}

/** The reply being spoken, revealed with the playback clock; `onDone` once all of it shows. */
function SpokenText({ text, onDone, onUpdate }: { text: string; onDone: () => void; onUpdate?: () => void }) {
  const { audioElement, totalChunks, currentChunk, isLastChunk } = audio.use((s) => s);
  return (
    <TypewriterText
      text={text}
      audioElement={audioElement}
      totalChunks={totalChunks}
      currentChunk={currentChunk}
      isLastChunk={isLastChunk}
      onComplete={onDone}
      onTextUpdate={onUpdate}
    />
  );
}

function MessageBubble({ message, wisp, userId, revealed, onReveal }: { message: ChatMessage; wisp: Wisp; userId: string; revealed?: () => void; onReveal?: () => void }) {
  if (message.sender === "user") {
    return (
      <div className="flex flex-col items-end">
        <span className="text-xs text-tertiary">{userId}</span>
        <div className="max-w-[75%] rounded-lg bg-accent-primary/20 px-3 py-2 whitespace-pre-wrap">{message.content}</div>
      </div>
    );
  }
  const images = message.images ?? imagesIn(message.content);
  return (
    <div className="flex items-start gap-2">
      <WispAvatar wisp={wisp} />
      <div className="max-w-[75%]">
        <span className="text-xs font-medium" style={{ color: wisp.favorite_color }}>{message.wispName ?? wisp.name}</span>
        <ReplyImages
          sources={images}
          onLoaded={(src) => void invoke("save_image", { userId, wispId: wisp.wisp_id, imageUrl: src }).catch((err) => console.error("Failed to save image:", err))}
        />
        <div className="glass-card px-3 py-2 whitespace-pre-wrap">
          {revealed ? <SpokenText text={cleanReply(message.content)} onDone={revealed} onUpdate={onReveal} /> : withLinks(cleanReply(message.content))}
        </div>
        <span className="text-[10px] text-tertiary">{message.timestamp.toLocaleTimeString()}</span>
      </div>
    </div>
  );
}

function withLinks(text: string) {
  return text.split(/(https?:\/\/[^\s)]+)/g).map((part, i) =>
    /^https?:\/\//.test(part) ? (
      <a key={i} href={part} target="_blank" rel="noreferrer" className="text-accent-secondary underline">
        {part.length > 40 ? `${part.slice(0, 40)}...` : part}
      </a>
    ) : (
      <Fragment key={i}>{part}</Fragment>
    ),
  );
}
