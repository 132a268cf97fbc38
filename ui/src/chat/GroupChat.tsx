import { Fragment } from "react";
import { Button } from "../shared/Button";
import { EmojiButton } from "../shared/EmojiButton";
import { modelDisplayName } from "../shared/modelDisplayName";
import { voiceDisplayName } from "../shared/voiceDisplayName";
import type { Wisp } from "../shared/records";
import { accentColorOf, ToolCallCard } from "../shared/ToolCallCard";
import { TurnView } from "../shared/TurnView";
import { TypewriterText } from "../shell/TypewriterText";
import { hasRecognizer } from "../shell/os/speech";
import { ReplyImages } from "../shell/replyImages";
import { useAvatarAddresses, WispAvatar } from "../shell/wispAvatar";
import { voiceLibrary } from "../shell/wispServices";
import { imagesIn } from "./replyText";
import { DEFAULT_COLOR, groupDisplayText, type GroupMessage, type ToolCall } from "./groupTurns";
import { useGroupChatEngine, type GroupChatEngine } from "./useGroupChatEngine";

export { groupDisplayText, groupSpeechText } from "./groupTurns";

/** Several of the user's wisps in one conversation, turn by turn, the next speaker prepared while the current one speaks. */
export function GroupChat({ selected, roster }: { selected: Wisp[]; roster: Wisp[] }) {
  const group = useGroupChatEngine({ selected, roster });
  const names = selected.map((w) => w.name).join(" & ");
  return (
    <div className="flex h-full flex-col" aria-label="Group chat">
      <GroupHeader group={group} selected={selected} />
      {group.error && (
        <div role="alert" className="mx-4 mt-2 flex items-center justify-between rounded border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-300">
          <span>{group.error}</span>
          <button type="button" aria-label="Dismiss" onClick={group.dismissError}>
            ✕
          </button>
        </div>
      )}
      <GroupMessages group={group} selected={selected} names={names} />
      {group.uploads.length > 0 && (
        <div className="flex gap-2 px-4 text-xs">
          {group.uploads.map((f) => (
            <span key={f.path} className="glass-card px-2 py-1">
              {f.name}
            </span>
          ))}
        </div>
      )}
      <GroupComposer group={group} names={names} />
    </div>
  );
}

/** The wisps taking part, with their model and voice, and the flow's controls while it runs. */
function GroupHeader({ group, selected }: { group: GroupChatEngine; selected: Wisp[] }) {
  const library = voiceLibrary.use((v) => v.voiceLibrary);
  return (
    <header className="flex items-center justify-between gap-3 border-b border-glass-border px-4 py-2">
      <div className="flex flex-wrap gap-4">
        {selected.map((w) => (
          <div key={w.wisp_id} className="flex items-center gap-2">
            <WispAvatar wisp={w} size={32} />
            <div>
              <div className="text-sm font-semibold" style={{ color: w.favorite_color || DEFAULT_COLOR }}>
                {w.name}
              </div>
              <div className="text-xs text-tertiary">
                🤖 {w.ai_model ? modelDisplayName(w.ai_model) : ""}
                {w.voice_model ? ` · 🎤 ${voiceDisplayName(w.voice_model, library)}` : ""}
              </div>
            </div>
          </div>
        ))}
      </div>
      {group.active && (
        <div className="flex gap-2">
          {group.paused ? (
            <Button size="sm" onClick={group.resume}>
              Resume
            </Button>
          ) : (
            <Button size="sm" variant="secondary" onClick={group.pause}>
              Pause
            </Button>
          )}
          <Button size="sm" variant="danger" onClick={group.stop}>
            Stop
          </Button>
        </div>
      )}
    </header>
  );
}

function GroupMessages({ group, selected, names }: { group: GroupChatEngine; selected: Wisp[]; names: string }) {
  const { messages, toolCalls, unattached, activity } = group;
  const avatarOf = useAvatarAddresses();
  const toolCard = (c: ToolCall) => {
    const w = group.wispOf(c.speakerId);
    return (
      <ToolCallCard
        key={`${c.speakerId}-${c.timestamp}`}
        toolName={c.action_type}
        input={c.input}
        result={c.result}
        status={c.status}
        accentColor={accentColorOf(w?.favorite_color, DEFAULT_COLOR)}
        label={w?.name}
        avatarUrl={w ? avatarOf(w) : null}
      />
    );
  };
  return (
    <div ref={group.listRef} onScroll={group.onListScroll} className="min-h-0 flex-1 space-y-2 overflow-y-auto px-4 py-3" aria-label="Group messages">
      {messages.length === 0 && selected.length >= 2 && <p className="mt-8 text-center text-tertiary">Start a conversation with {names}</p>}
      {messages.map((m) => (
        <Fragment key={m.id}>
          {toolCalls.filter((c) => c.messageId === m.id).map(toolCard)}
          <GroupTurn group={group} message={m} />
        </Fragment>
      ))}
      {unattached.map(toolCard)}
      {activity && (
        <div className="my-2 text-sm text-tertiary" aria-label="Activity">
          {activity.name && <span style={{ color: activity.color }}>{activity.name} </span>}
          {activity.text}
          {activity.text === "ready" && " ✓"}
        </div>
      )}
    </div>
  );
}

function GroupTurn({ group, message: m }: { group: GroupChatEngine; message: GroupMessage }) {
  const shown = m.isUser ? m.content : groupDisplayText(m.content);
  const color = m.isUser ? undefined : group.wispOf(m.speakerId)?.favorite_color || DEFAULT_COLOR;
  return (
    <TurnView
      mine={m.isUser}
      name={m.speakerName}
      nameColor={color}
      accent={color && `${color}66`}
      images={m.isUser ? undefined : <ReplyImages sources={imagesIn(shown)} />}
      data-speaker={m.speakerId}
    >
      {m.id === group.typewriterId ? (
        <TypewriterText text={shown} audioElement={group.speaks(group.wispOf(m.speakerId)) ? group.audioElement : null} onComplete={group.onTypewriterComplete} />
      ) : (
        shown
      )}
    </TurnView>
  );
}

function GroupComposer({ group, names }: { group: GroupChatEngine; names: string }) {
  const { busy, input } = group;
  return (
    <div className="flex items-end gap-2 border-t border-glass-border px-4 py-3">
      <Button size="sm" variant="ghost" disabled={busy} title="Attach files" onClick={group.attach}>
        📎
      </Button>
      <EmojiButton disabled={busy} closeOn={group.messages.length} onPick={group.insertEmoji} />
      {hasRecognizer() && (
        <Button size="sm" variant="ghost" disabled={busy} title={group.dictating ? "Stop recording" : "Start voice input"} onClick={group.toggleDictation}>
          {group.dictating ? "🔴" : "🎤"}
        </Button>
      )}
      <textarea
        ref={group.inputRef}
        rows={2}
        className="glass-input min-w-0 flex-1 resize-none px-3 py-2 text-sm"
        placeholder={`Message ${names}...`}
        value={input}
        disabled={busy}
        onChange={(e) => group.setInput(e.target.value)}
        onKeyDown={group.onKeyDown}
      />
      <Button size="sm" disabled={busy || (!input.trim() && (group.active || group.uploads.length === 0))} onClick={group.send}>
        Send
      </Button>
    </div>
  );
}
