import { Fragment } from "react";
import { Button } from "../shared/Button";
import { EmojiButton } from "../shared/EmojiButton";
import { LinkedText } from "../shared/LinkedText";
import type { Wisp } from "../shared/records";
import { TurnView } from "../shared/TurnView";
import { TypewriterText } from "../shell/TypewriterText";
import { audio, session } from "../shell/ports";
import { ReplyImages } from "../shell/replyImages";
import { WispAvatar } from "../shell/wispAvatar";
import { chatApi } from "./api";
import type { ChatMessage } from "./messageStore";
import { cleanReply, imagesIn } from "./replyText";
import { ChatToolCard, toolPhrase } from "./ToolCallCard";
import { cardsAbove, cardsAfterLastReply } from "./toolPlacement";
import { useChatEngine, type ChatEngine, type ChatEngineProps } from "./useChatEngine";
import { WispInfoPanel } from "./WispInfoPanel";

export { INTERRUPTED } from "./useChatEngine";

/** The conversation with one wisp: messages, tool activity, streamed and spoken replies, attachments. */
export function ChatInterface(props: ChatEngineProps) {
  const chat = useChatEngine(props);
  const { wisp } = props;
  if (!wisp) {
    return (
      <div className="flex h-full flex-col items-center justify-center text-center">
        <p className="text-lg text-secondary">No wisp selected</p>
        <p className="text-sm text-tertiary">Select a wisp from the roster to start chatting</p>
      </div>
    );
  }
  return (
    <div className="flex h-full flex-col">
      <WispInfoPanel wisp={wisp} currentModel={chat.currentModel} />
      <ChatMessages chat={chat} wisp={wisp} />
      <VoiceStatus chat={chat} wisp={wisp} />
      <Uploads chat={chat} />
      <Composer chat={chat} wisp={wisp} />
    </div>
  );
}

interface ViewProps {
  chat: ChatEngine;
  wisp: Wisp;
}

/** The list: turns with their tool cards, the reply on its way, what the wisp is doing, the failure with its way out. */
function ChatMessages({ chat, wisp }: ViewProps) {
  const { messages, tools, sending, generatingAudio, streamView, stage, error, retryText } = chat;
  const lastActive = tools.active.at(-1);
  const pendingCards = sending || generatingAudio || streamView !== null ? cardsAfterLastReply(tools.cards, messages) : [];
  return (
    <div ref={chat.listRef} onScroll={chat.onListScroll} className="min-h-0 flex-1 space-y-3 overflow-y-auto px-4 py-3" aria-label="Messages">
      {messages.length === 0 && !sending && <p className="mt-8 text-center text-tertiary">Start a conversation with {wisp.name}</p>}
      {messages.map((m, i) => (
        <Fragment key={m.id}>
          {m.sender === "wisp" && cardsAbove(tools.cards, messages, i).map((c) => <ChatToolCard key={`${c.blockNumber}-${c.timestamp}`} card={c} wisp={wisp} />)}
          <MessageBubble
            message={m}
            wisp={wisp}
            revealed={m.id === chat.revealing ? chat.revealDone : undefined}
            onReveal={chat.follow}
          />
        </Fragment>
      ))}
      {pendingCards.map((c) => <ChatToolCard key={`${c.blockNumber}-${c.timestamp}`} card={c} wisp={wisp} />)}
      {generatingAudio && <p className="text-sm text-tertiary italic">{wisp.name}: Generating audio...</p>}
      {streamView !== null && (
        <div className="flex items-start gap-2" data-testid="streaming-reply">
          <WispAvatar wisp={wisp} />
          <div className="glass-card max-w-[75%] min-w-0 px-3 py-2 whitespace-pre-wrap [overflow-wrap:anywhere]">{streamView || "…"}</div>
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
              <Button size="sm" variant="secondary" disabled={sending} onClick={chat.retry}>Retry</Button>
              <Button size="sm" variant="ghost" disabled={sending} onClick={chat.discard}>Discard</Button>
            </div>
          )}
        </div>
      )}
      {chat.streamMode && chat.liveTranscript && (
        <div className="flex flex-col items-end" data-testid="live-transcript">
          <span className="text-xs text-tertiary">{chat.userId}</span>
          <div className="max-w-[75%] min-w-0 rounded-lg bg-accent-primary/10 px-3 py-2 whitespace-pre-wrap italic [overflow-wrap:anywhere]">{chat.liveTranscript}...</div>
        </div>
      )}
    </div>
  );
}

/** The wake phrase heard, and Stream Mode's state with the key that acts now. */
function VoiceStatus({ chat, wisp }: ViewProps) {
  const { wakeName, streamMode, listening, isPlaying, sending, replyStreams } = chat;
  return (
    <>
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
    </>
  );
}

function Uploads({ chat }: { chat: ChatEngine }) {
  if (chat.uploads.length === 0) return null;
  return (
    <div className="flex flex-wrap gap-2 px-4 pb-1">
      {chat.uploads.map((f) => (
        <span key={f.name} className="glass-card flex items-center gap-1 px-2 py-1 text-xs">
          {f.type === "image" ? "🖼️" : "📄"} {f.name.length > 12 ? `${f.name.slice(0, 12)}...` : f.name}
          <button type="button" aria-label="Remove file" className="cursor-pointer" onClick={() => chat.removeUpload(f.name)}>✕</button>
        </span>
      ))}
    </div>
  );
}

function Composer({ chat, wisp }: ViewProps) {
  const { sending, streamMode, dictating, canDictate, input } = chat;
  const canSend = !sending && (input.trim() !== "" || chat.uploads.length > 0);
  return (
    <div className="flex items-end gap-2 border-t border-glass-border px-4 py-3">
      {canDictate && !streamMode && (
        <Button size="sm" variant="ghost" disabled={sending} title={dictating ? "Stop recording" : "Start voice input"} onClick={chat.toggleDictation}>
          {dictating ? "🔴" : "🎤"}
        </Button>
      )}
      {canDictate && wisp.tts_enabled && (
        <Button
          size="sm"
          variant={streamMode ? "secondary" : "ghost"}
          disabled={sending && !streamMode}
          title={chat.wakeName !== null ? "Wake word detected — listening..." : streamMode ? "Stop Stream Mode (Ctrl+M)" : "Stream Mode — voice conversation (Ctrl+M)"}
          onClick={chat.toggleStreamMode}
        >
          {streamMode ? "⏹" : "🎙"}
        </Button>
      )}
      <Button size="sm" variant="ghost" title="Upload file or image" onClick={chat.attach}>📎</Button>
      <EmojiButton onPick={chat.insertEmoji} closeOn={chat.messages.length} />
      {(chat.isPlaying || chat.streamView !== null) && (
        <Button size="sm" variant="secondary" title="Stop the reply" onClick={chat.stopReply}>
          ⏹ Stop
        </Button>
      )}
      <textarea
        ref={chat.inputRef}
        rows={1}
        value={input}
        disabled={sending}
        placeholder={`Message ${wisp.name}...`}
        aria-label={`Message ${wisp.name}`}
        onChange={(e) => chat.setInput(e.target.value)}
        onKeyDown={chat.onKeyDown}
        className="min-h-9 min-w-0 flex-1 resize-none rounded-lg border border-glass-border bg-secondary/60 px-3 py-2 text-sm placeholder:truncate"
      />
      <Button size="sm" disabled={!canSend} onClick={chat.send}>Send</Button>
    </div>
  );
}

/** The reply being spoken, revealed with the playback clock; `onDone` once all of it shows. */
function SpokenText({ text, onDone, onUpdate }: { text: string; onDone: () => void; onUpdate?: () => void }) {
  const audioElement = audio.use((s) => s.audioElement);
  return <TypewriterText text={text} audioElement={audioElement} onComplete={onDone} onTextUpdate={onUpdate} />;
}

function MessageBubble({ message, wisp, revealed, onReveal }: { message: ChatMessage; wisp: Wisp; revealed?: () => void; onReveal?: () => void }) {
  const userId = session.use((s) => s.userId);
  if (message.sender === "user") {
    return (
      <TurnView mine name={userId ?? ""}>
        {message.content}
      </TurnView>
    );
  }
  const images = message.images ?? imagesIn(message.content);
  return (
    <TurnView
      mine={false}
      avatar={<WispAvatar wisp={wisp} />}
      name={message.wispName ?? wisp.name}
      nameColor={wisp.favorite_color}
      images={
        <ReplyImages
          sources={images}
          onLoaded={(src) => void chatApi.now.saveImage(wisp.wisp_id, src).catch((err) => console.error("Failed to save image:", err))}
        />
      }
      footer={message.timestamp.toLocaleTimeString()}
    >
      {revealed ? <SpokenText text={cleanReply(message.content)} onDone={revealed} onUpdate={onReveal} /> : <LinkedText text={cleanReply(message.content)} className="text-accent-secondary" />}
    </TurnView>
  );
}

