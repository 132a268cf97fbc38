import { Button } from "../shared/Button";
import { cx } from "../shared/cx";
import { EmojiButton } from "../shared/EmojiButton";
import { LinkedText } from "../shared/LinkedText";
import type { Wisp } from "../shared/records";
import { accentColorOf, ToolCallCard } from "../shared/ToolCallCard";
import { TurnView } from "../shared/TurnView";
import { TypewriterText } from "../shell/TypewriterText";
import { nameInitial } from "../shared/wispInitial";
import { ReplyImages } from "../shell/replyImages";
import { session } from "../shell/ports";
import { wispAvatarAddress, WispAvatar } from "../shell/wispAvatar";
import { cleanTurnText, imagesIn, turnKey, type Turn } from "./turns";
import type { ActionEntry } from "./useP2PActions";
import { useP2PConversation, type P2PConversation, type P2PConversationProps } from "./useP2PConversation";

/**
 * The "P2P Network" face of the Chat tab: the selected local wisps and invited connections hold
 * one conversation; the backend runs the local turns, the hub carries them between owners.
 */
export function P2PConversationScreen(props: P2PConversationProps) {
  const p2p = useP2PConversation(props);
  const { selected, roster } = props;
  if (selected.length === 0) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
        <h2 className="text-xl font-semibold text-primary">P2P Network Conversation</h2>
        <p className="text-secondary">Select at least one Wisp to start a P2P conversation</p>
      </div>
    );
  }
  const { conversationId, running } = p2p;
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
        {p2p.invitedNames.map(({ c, name, model }) => (
          <span key={c} className="text-sm text-secondary">
            {name} (P2P) <span className="text-tertiary">{model}</span>
          </span>
        ))}
      </header>
      {!conversationId && p2p.invitable.length > 0 && <InvitePicker p2p={p2p} />}
      {p2p.sessionId && (
        <div className="flex items-center gap-3 px-4 py-1 text-xs text-secondary" aria-label="Hub status">
          <span className={cx("h-2 w-2 rounded-full", p2p.hubConnected ? "bg-accent-success" : "bg-text-tertiary")} title={p2p.hubConnected ? "Hub connected" : "Hub not connected"} />
          <span>P2P Network</span>
          <span>Session: {p2p.sessionId.slice(0, 8)}...</span>
          <span>{p2p.invited.length} remote participant(s)</span>
        </div>
      )}
      <P2PMessages p2p={p2p} selected={selected} roster={roster} />
      {p2p.error && (
        <p className="mx-4 rounded border border-accent-danger/40 bg-accent-danger/10 px-3 py-2 text-sm text-accent-danger" role="alert">
          Error: {p2p.error}
        </p>
      )}
      {p2p.files.length > 0 && (
        <ul className="flex flex-wrap gap-2 px-4 pt-2 text-xs">
          {p2p.files.map((f, i) => (
            <li key={`${f.path}-${i}`} className="glass-card flex items-center gap-1 px-2 py-1">
              {f.name}
              <button type="button" aria-label={`Remove ${f.name}`} onClick={() => p2p.removeFile(i)}>
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
      <P2PComposer p2p={p2p} selected={selected} />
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

function InvitePicker({ p2p }: { p2p: P2PConversation }) {
  return (
    <section className="border-b border-glass-border px-4 py-3" aria-label="Invite connections">
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold text-primary">Invite Connections ({p2p.invited.length} selected)</h3>
        {p2p.hubConnected && <span className="text-xs text-accent-success">Connected</span>}
      </div>
      <p className="text-xs text-tertiary">Select remote Wisps to join this P2P conversation</p>
      <div className="mt-2 flex flex-wrap gap-2">
        {p2p.invitable.map((c) => {
          const on = p2p.invited.includes(c.commitment);
          return (
            <button
              key={c.commitment}
              type="button"
              className={cx("glass-button px-3 py-1 text-sm", on && "border-accent-primary text-accent-primary")}
              onClick={() => p2p.toggleInvited(c.commitment)}
            >
              {c.name}
              {on ? " ✓" : ""}
            </button>
          );
        })}
      </div>
    </section>
  );
}

function P2PMessages({ p2p, selected, roster }: { p2p: P2PConversation; selected: Wisp[]; roster: Wisp[] }) {
  const { indicator, indicatorWisp } = p2p;
  return (
    <div ref={p2p.messagesRef} className="min-h-0 flex-1 space-y-3 overflow-y-auto px-4 py-3" aria-label="P2P messages">
      {p2p.history.length === 0 && (
        <p className="py-8 text-center text-secondary">
          {p2p.invited.length > 0 || selected.length > 1 ? "Start a P2P conversation by typing a message below" : "Select connections above or add more local Wisps to start"}
        </p>
      )}
      {p2p.items.map(({ turn, action }, i) =>
        turn ? <P2PTurn key={`${turnKey(turn)}-${i}`} p2p={p2p} turn={turn} roster={roster} /> : <ActionCard key={`action-${action.wispId}-${action.timestamp}-${action.action_type}`} action={action} roster={roster} />,
      )}
      {p2p.showProgress && (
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
  );
}

function ActionCard({ action, roster }: { action: ActionEntry; roster: Wisp[] }) {
  const w = roster.find((x) => x.wisp_id === action.wispId);
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir);
  return (
    <ToolCallCard
      toolName={action.action_type}
      input={action.parameters}
      result={action.result}
      status={action.status}
      accentColor={accentColorOf(w?.favorite_color, "#8888ff")}
      label={w?.name ?? "Unknown"}
      avatarUrl={w ? wispAvatarAddress(w, userId, dataDir) : null}
    />
  );
}

function P2PTurn({ p2p, turn, roster }: { p2p: P2PConversation; turn: Turn; roster: Wisp[] }) {
  const mine = turn.speaker_id === p2p.userId;
  const key = turnKey(turn);
  const text = mine ? turn.message : cleanTurnText(turn.message);
  // Drawn by identity only: a remote wisp that shares a name with one of ours keeps its own face.
  const speaker = mine ? undefined : roster.find((w) => w.wisp_id === turn.speaker_id || w.commitment === turn.speaker_id);
  // A turn of this owner's wisps, not one that arrived from another owner.
  const ours = speaker?.wisp_id === turn.speaker_id;
  return (
    <TurnView
      mine={mine}
      avatar={<SpeakerAvatar wisp={speaker} name={turn.speaker_name} />}
      name={mine ? undefined : turn.speaker_name}
      images={<TurnImages message={turn.message} ours={ours} />}
      footer={`Turn ${turn.turn_number}`}
      data-turn={key}
      data-speaker={turn.speaker_name}
    >
      {!mine && key === p2p.typingKey ? <TypewriterText text={text} audioElement={p2p.audioElement} onComplete={() => p2p.typingDone(turn)} /> : <LinkedText text={text} className="text-accent-primary" />}
    </TurnView>
  );
}

function P2PComposer({ p2p, selected }: { p2p: P2PConversation; selected: Wisp[] }) {
  const { dictation, starting, conversationId } = p2p;
  return (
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
      <Button variant="ghost" size="sm" onClick={p2p.attach} disabled={starting} title="Attach a file">
        📎
      </Button>
      <EmojiButton onPick={p2p.insertEmoji} disabled={starting} closeOn={p2p.history.length} />
      {conversationId &&
        (p2p.running ? (
          <Button variant="ghost" size="sm" onClick={p2p.pause} disabled={starting} title="Pause Conversation">
            ⏸️
          </Button>
        ) : (
          <Button variant="ghost" size="sm" onClick={p2p.resume} disabled={starting} title="Resume Conversation">
            ▶️
          </Button>
        ))}
      <textarea
        ref={p2p.inputRef}
        aria-label="P2P message"
        className="glass-input min-h-[44px] flex-1 resize-none px-3 py-2 text-sm"
        rows={2}
        value={p2p.input}
        disabled={starting}
        placeholder={conversationId ? "Type to join the conversation..." : `Start a group conversation with ${selected.map((w) => w.name).join(", ")}...`}
        onChange={(e) => p2p.setInput(e.target.value)}
        onKeyDown={p2p.onKeyDown}
      />
      <Button variant="primary" size="sm" disabled={starting || !p2p.hasInput} onClick={p2p.submit}>
        {conversationId ? "Send Message" : "Start Conversation"}
      </Button>
    </div>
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
