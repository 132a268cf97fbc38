import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../shared/errorText";
import type { ChatResponse, Wisp } from "../shared/records";
import { useComposer } from "../shared/useComposer";
import { useWindowKeys } from "../shared/useWindowKeys";
import { emit } from "../shell/native";
import { audio, session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { chatApi } from "./api";
import { attachmentSummary, composeMessage } from "./attachments";
import { useChainStateStore } from "./ChainStateProvider";
import { useChatMessageStore, type ChatMessage } from "./messageStore";
import { pickUploads } from "./pickUploads";
import { cleanReply, imagesIn } from "./replyText";
import { sendAttached } from "./sendAttached";
import { useChatVoice } from "./useChatVoice";
import { useFailedTurn } from "./useFailedTurn";
import { useFollowEnd } from "./useFollowEnd";
import { useReplyStream } from "./useReplyStream";
import { useSpokenReply } from "./useSpokenReply";

/**
 * Whether a reply of this wisp is spoken as it streams: speech on, and streaming not turned off.
 * The wire record carries no `streaming_tts_enabled`, so any wisp with speech on streams unless a
 * wisp object says otherwise.
 */
export function streamsSpeech(wisp: (Wisp & { streaming_tts_enabled?: boolean | null }) | null | undefined): boolean {
  return Boolean(wisp?.tts_enabled) && wisp?.streaming_tts_enabled !== false;
}
import { useToolActivity } from "./useToolActivity";

export { INTERRUPTED } from "./useReplyStream";

const SESSION_EXPIRED = "Session expired. Please log out and log back in.";
const BACKEND_FAILED = "Backend failed. Please try again or check the logs for details.";
const BINARY_REFUSED = "Sorry, I cannot read binary files. Please upload images (.png, .jpg), documents (.pdf, .txt, .md, .json) instead.";
const STREAM_SEND_FAILED = "Stream Mode send failed. Please try again.";
const NO_REPLY = "Failed to get response from wisp";

export type Stage = "response" | "document" | null;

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
 * The engine of the conversation with one wisp: the sending of turns (typed, with attachments,
 * streamed and spoken), composed from the streamed reply, the failed turn's retry and discard, the
 * voice, and the wisp's tool activity; and the keys that act wherever the focus is. The views only
 * draw what it holds.
 */
export function useChatEngine({ wisp, onModelChange, shown = true, roster = [], onWoken }: ChatEngineProps) {
  const wispId = wisp?.wisp_id ?? null;
  const inFront = useTabStore((s) => s.currentTab === "dashboard") && shown;
  const messages = useChatMessageStore((s) => (wispId ? s.messagesByWisp[wispId] : undefined)) ?? [];
  const uploads = useChatMessageStore((s) => (wispId ? s.uploadedFilesByWisp[wispId] : undefined)) ?? [];
  const userId = session.use((s) => s.userId);
  const composer = useComposer();
  const { input, setInput, inputRef } = composer;
  const [sending, setSending] = useState(false);
  const [stage, setStage] = useState<Stage>(null);
  const failed = useFailedTurn(wispId, userId);
  const { setError } = failed;
  const [currentModel, setCurrentModel] = useState<string | null>(null);
  const spoken = useSpokenReply(wispId, setError);
  const { isPlaying, generatingAudio } = spoken;
  const sendingRef = useRef(false);
  const store = useChatMessageStore.getState;

  const onModel = useCallback(
    (model: string) => {
      setCurrentModel(model);
      if (wispId) onModelChange(wispId, model);
    },
    [wispId, onModelChange],
  );
  const tools = useToolActivity(wispId, sending, stage, setStage, onModel);

  const endTurn = () => {
    sendingRef.current = false;
    setSending(false);
    setStage(null);
  };
  // The first words of a streamed reply end the wait for it.
  const stream = useReplyStream(wispId, wisp?.name, () => {
    if (sendingRef.current) endTurn();
  });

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
  }, [inFront, wispId, inputRef]);

  useEffect(() => setCurrentModel(null), [wispId]);

  /** Cuts the streamed reply short; what was heard is placed before the blocks this session's tool calls wrote. */
  const interrupt = (typedSend: boolean, addMessage = true) => {
    if (!userId) return;
    stream.interrupt(typedSend, addMessage, () => {
      const sessionCards = tools.cards.filter((c) => c.fromSession).map((c) => c.blockNumber);
      return sessionCards.length ? Math.min(...sessionCards) : undefined;
    });
  };
  const stopReply = () => (stream.running() ? interrupt(false) : void audio.get().stopAudio());

  const showReply = async (answer: ChatResponse) => {
    if (!wisp || !wispId) return;
    if (answer.current_model) {
      setCurrentModel(answer.current_model);
      onModelChange(wispId, answer.current_model);
      void emit("wisp-model-changed", { wispId, newModel: answer.current_model, newProvider: answer.current_provider ?? undefined });
    }
    if (answer.streaming) return stream.settle(answer);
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
    if (wisp.tts_enabled && userId) await spoken.speak(message.id, content);
    store().addMessage(wispId, message);
  };

  /** The user's turn shows and the wait for the reply begins. */
  const beginTurn = (shownText: string) => {
    if (!wispId) return;
    sendingRef.current = true;
    store().addMessage(wispId, { id: String(Date.now()), sender: "user", content: shownText, timestamp: new Date() });
    setSending(true);
    setStage("response");
    failed.clear();
    scrollToEnd();
  };

  const sendText = async (text: string): Promise<ChatResponse | null> => {
    if (!wispId || !userId) return null;
    if (!streamsSpeech(wisp)) return chatApi.now.sendMessage(wispId, text);
    stream.begin();
    return chatApi.now.sendMessageStreaming(wispId, text);
  };

  const send = async (override?: string) => {
    if (sendingRef.current) return;
    if (stream.running()) interrupt(true);
    const text = override ?? input;
    const files = wispId ? store().getUploadedFiles(wispId) : [];
    if ((!text.trim() && files.length === 0) || !wisp || !wispId || !userId) return;
    if (session.get().password === null) {
      setError(SESSION_EXPIRED);
      return;
    }
    beginTurn(text + attachmentSummary(files));
    setInput("");
    store().clearUploadedFiles(wispId);
    try {
      if (files.length === 0) {
        const answer = await sendText(text);
        if (answer?.success && answer.response != null) await showReply(answer);
        else {
          stream.drop();
          failed.fail(answer?.error || NO_REPLY, text, answer?.block_number != null);
        }
        return;
      }
      if (files.some((f) => f.type === "binary")) {
        setError(BINARY_REFUSED);
        return;
      }
      const composed = composeMessage(text, files);
      if (composed.hasPdf || composed.images.length) setStage("document");
      await showReply(await sendAttached(wispId, wisp.name, text, composed));
    } catch (err) {
      console.error("Failed to process message:", err);
      stream.drop();
      // A turn refused before the backend ran (a rate limit, a lost backend) left no block.
      failed.fail(BACKEND_FAILED, text, false);
    } finally {
      endTurn();
    }
  };

  /** A turn spoken in Stream Mode: always streamed, so the reply is spoken as it arrives. */
  const streamTurn = async (text: string) => {
    const { password, isLocked } = session.get();
    if (!text.trim() || !userId || password === null || isLocked || !wisp || !wispId || sendingRef.current) return;
    if (stream.running()) interrupt(false);
    voice.clearSilence();
    beginTurn(text.charAt(0).toUpperCase() + text.slice(1));
    stream.begin();
    try {
      const answer = await chatApi.now.sendMessageStreaming(wispId, text);
      if (!answer?.success || answer.response == null) throw answer?.error || NO_REPLY;
      await showReply({ ...answer, streaming: true });
    } catch (err) {
      console.error("[StreamMode] Send failed:", err);
      stream.drop();
      setError(STREAM_SEND_FAILED);
    } finally {
      endTurn();
    }
  };

  const replyStreams = stream.view !== null;
  const voice = useChatVoice({
    setInput,
    setError,
    busy: () => audio.get().isPlaying || sendingRef.current || stream.running(),
    busyNow: isPlaying || sending || replyStreams,
    streamTurn: (text) => void streamTurn(text),
    stopReply,
    inFront,
    roster,
    onWoken,
  });

  // Escape works wherever the focus is, but only on the chat in front: a hidden one keeps its conversation.
  useWindowKeys(inFront, (e) => {
    if (e.key !== "Escape" || e.defaultPrevented) return;
    e.preventDefault();
    if (!wispId) return;
    if (stream.running()) interrupt(false, false);
    store().clearMessages(wispId);
    tools.clear();
    setError(null);
    stream.clearView();
    void audio.get().stopAudio();
    audio.get().resetStreamingState();
    sendingRef.current = false;
    setSending(false);
    spoken.quiet();
    voice.leaveStreamMode();
  });

  const { listRef, scrollToEnd, follow, onListScroll } = useFollowEnd([messages.at(-1)?.id, stream.view, generatingAudio, sending, failed.error, tools.cards.length]);

  const attach = async () => {
    if (!wispId) return;
    try {
      await pickUploads((file) => store().addUploadedFile(wispId, file));
    } catch (err) {
      setError(`Failed to upload file: ${errorText(err)}`);
    }
  };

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
    error: failed.error,
    retryText: failed.retryText,
    currentModel,
    generatingAudio,
    revealing: spoken.revealing,
    streamView: stream.view,
    replyStreams,
    tools,
    listRef,
    inputRef,
    onListScroll,
    follow,
    revealDone: () => {
      spoken.revealDone();
      setTimeout(follow, 200);
    },
    retry: () =>
      void failed.retry((text) => {
        setInput(text);
        setTimeout(() => void send(text), 100);
      }),
    discard: () => void failed.discard(),
    send: () => void send(),
    onKeyDown: composer.enterSends(() => void send()),
    attach: () => void attach(),
    insertEmoji: composer.insertEmoji,
    removeUpload: (name: string) => {
      if (wispId) store().removeUploadedFile(wispId, name);
    },
    stopReply,
    ...voice,
  };
}

export type ChatEngine = ReturnType<typeof useChatEngine>;
