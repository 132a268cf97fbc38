import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../shared/errorText";
import type { ChatResponse, Wisp } from "../shared/records";
import { emit, listen } from "../shell/native";
import { chatApi } from "./api";
import { openDialog } from "../shell/os/dialog";
import { readFile } from "../shell/os/fs";
import { createRecognizer } from "../shell/os/speech";
import { audio, session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { useChainStateStore } from "./ChainStateProvider";
import { attachmentSummary, composeMessage, readUpload, type Composed } from "./attachments";
import { useChatMessageStore, type ChatMessage } from "./messageStore";
import { insertEmojiInto } from "../shared/EmojiButton";
import { cleanReply, imagesIn, speechText } from "./replyText";
import { useToolActivity } from "./useToolActivity";
import { correctSpeech, SILENCE_EVENT, silenceTimeout, StreamListener, WakeListener } from "./voiceControl";

const SESSION_EXPIRED = "Session expired. Please log out and log back in.";
const BACKEND_FAILED = "Backend failed. Please try again or check the logs for details.";
const BINARY_REFUSED = "Sorry, I cannot read binary files. Please upload images (.png, .jpg), documents (.pdf, .txt, .md, .json) instead.";
export const INTERRUPTED = "*[interrupted]*";
const NO_RECOGNIZER = "Speech recognition not supported in this browser";
const STREAM_SEND_FAILED = "Stream Mode send failed. Please try again.";

export type Stage = "response" | "document" | null;

/** A streamed reply while it is being spoken. */
interface Streaming {
  tokens: string;
  fullText: string | null;
  finished: number;
  sentence: string;
  replyId: string;
  blockNumber: number | null;
}

export interface ChatEngineProps {
  wisp: Wisp | null;
  onModelChange: (wispId: string, model: string) => void;
  /** False while the Chat tab shows another of its views: this one stays mounted but hidden. */
  shown?: boolean;
  /** The wisps whose wake phrase ("hey" and the name) brings their chat to the front. */
  roster?: Wisp[];
  /** A wake phrase was heard: the host shows this view. */
  onWoken?: () => void;
}

/**
 * The engine of the conversation with one wisp: its state, the sending of turns (typed, with
 * attachments, streamed and spoken), retry and discard, dictation, Stream Mode and the wake phrase,
 * and the keys that act wherever the focus is. The views only draw what it holds.
 */
export function useChatEngine({ wisp, onModelChange, shown = true, roster = [], onWoken }: ChatEngineProps) {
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
      chatApi.now.cancelStream(wispId, spoken).catch(() => undefined);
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
        await audio.get().playTTS(wispId, speechText(content));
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
    if (!wispId || !userId) return null;
    if (wisp?.tts_enabled) {
      streamRef.current = { tokens: "", fullText: null, finished: 0, sentence: "", replyId: String(Date.now() + 1), blockNumber: null };
      setStreamStarts((n) => n + 1);
      audio.get().startStreamingPlayback();
      return chatApi.now.sendMessageStreaming(wispId, text);
    }
    return chatApi.now.sendMessage(wispId, text);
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
        const answer = await chatApi.now.analyzeImage(wispId, image.data.split(",")[1] ?? "", question);
        if (!answer?.success || !answer.description) throw answer?.error || `Failed to analyze image ${i + 1}`;
        descriptions.push(n > 1 ? `**Image ${i + 1}:**\n${answer.description}` : answer.description);
      }
      const described = descriptions.join("\n\n");
      if (!composed.hasDocuments) {
        await showReply({ success: true, response: described, wisp_name: wisp.name });
        return;
      }
      const answer = await chatApi.now.sendMessage(wispId, composed.text);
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
    const answer = await chatApi.now.discardLastBlock(wispId);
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
      const answer = await chatApi.now.sendMessageStreaming(wispId, text);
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

  const removeUpload = (name: string) => {
    if (wispId) store().removeUploadedFile(wispId, name);
  };
  const stopReply = () => (streamRef.current ? interrupt(false) : void audio.get().stopAudio());

  return {
    wispId,
    messages,
    uploads,
    userId,
    isPlaying,
    input,
    setInput,
    sending,
    stage,
    error,
    retryText,
    currentModel,
    generatingAudio,
    revealing,
    streamView,
    replyStreams,
    tools,
    listRef,
    inputRef,
    onListScroll,
    follow,
    revealDone,
    retry: () => void retry(),
    discard: () => void discard(),
    send: () => void send(),
    onKeyDown,
    attach: () => void attach(),
    insertEmoji,
    removeUpload,
    stopReply,
    canDictate: chatRec !== null,
    dictating,
    toggleDictation,
    streamMode,
    toggleStreamMode: () => latest.current.toggleStreamMode(),
    listening,
    liveTranscript,
    wakeName,
  };
}

export type ChatEngine = ReturnType<typeof useChatEngine>;
