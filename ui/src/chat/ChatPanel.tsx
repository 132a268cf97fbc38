import { useState, type ReactNode } from "react";
import { Button } from "../shared/Button";
import { cx } from "../shared/cx";
import { Layer } from "../shared/Layer";
import type { Connection, Wisp } from "../shared/records";
import { session } from "../shell/ports";
import { useTabStore } from "../shell/tabs/tabStore";
import { useChatMessageStore } from "./messageStore";
import { GroupChat } from "./GroupChat";
import { ChatInterface } from "./ChatInterface";
import { recallLast } from "./recallLast";
import { useConnections } from "./useConnections";

type ChatMode = "local" | "p2p";

interface ChatPanelProps {
  roster: Wisp[];
  selected: Wisp[];
  /** The single-conversation view reports the model that answered; the roster keeps it. */
  onModelChange: (wispId: string, model: string) => void;
  /** The header's model badge for the one selected wisp. */
  modelIndicator: (wisp: Wisp) => ReactNode;
  /** The peer-to-peer conversation. */
  networkConversation: (props: { selected: Wisp[]; roster: Wisp[]; connections: Connection[] }) => ReactNode;
}

/** The Chat tab: its header with the mode switch, and the three conversation views, all kept mounted. */
export function ChatPanel({ roster, selected, onModelChange, modelIndicator, networkConversation }: ChatPanelProps) {
  const [chatMode, setChatMode] = useState<ChatMode>("local");
  const userId = session.use((s) => s.userId);
  const selection = useTabStore((s) => s.selectionByTab.dashboard);
  const connections = useConnections(chatMode === "p2p", userId, roster, selection);
  const single = selected.length === 1 ? selected[0] : null;
  const group = selected.length >= 2;

  return (
    <div className="flex h-full flex-col">
      <header className="flex h-14 shrink-0 items-center justify-between gap-4 border-b border-glass-border bg-secondary/60 px-4">
        <div className="min-w-40">{single && modelIndicator(single)}</div>
        <ModeSwitch mode={chatMode} onChange={setChatMode} />
        <div className="flex min-w-40 justify-end">{chatMode === "local" && single && <RecallLast wisp={single} />}</div>
      </header>
      <div className="relative min-h-0 flex-1">
        <Layer shown={chatMode === "local" && group}>
          <GroupChat selected={selected} roster={roster} />
        </Layer>
        <Layer shown={chatMode === "local" && !group}>
          <ChatInterface
            wisp={selected[0] ?? null}
            onModelChange={onModelChange}
            shown={chatMode === "local" && !group}
            roster={roster}
            onWoken={() => setChatMode("local")}
          />
        </Layer>
        <Layer shown={chatMode === "p2p"}>
          {networkConversation({ selected, roster, connections })}
        </Layer>
      </div>
    </div>
  );
}

function ModeSwitch({ mode, onChange }: { mode: ChatMode; onChange: (mode: ChatMode) => void }) {
  const option = (value: ChatMode, label: string, on: string) => (
    <button
      type="button"
      aria-pressed={mode === value}
      onClick={() => onChange(value)}
      className={cx("cursor-pointer px-4 py-1.5 text-sm transition-colors", mode === value ? on : "text-tertiary hover:text-secondary")}
    >
      {label}
    </button>
  );
  return (
    <div className="flex items-center gap-3">
      <span className="text-sm text-secondary">Chat Mode:</span>
      <div className="flex overflow-hidden rounded-lg border border-glass-border">
        {option("local", "Local", "bg-accent-primary/20 text-accent-primary")}
        {option("p2p", "P2P Network", "bg-accent-secondary/20 text-accent-secondary")}
      </div>
    </div>
  );
}

/** Offered only while the wisp's conversation is empty; says so when there was nothing to bring back. */
function RecallLast({ wisp }: { wisp: Wisp }) {
  const empty = useChatMessageStore((s) => (s.messagesByWisp[wisp.wisp_id]?.length ?? 0) === 0);
  const [recalling, setRecalling] = useState(false);
  const [note, setNote] = useState<{ wispId: string; text: string } | null>(null);
  if (!empty) return null;
  const recall = async () => {
    setRecalling(true);
    setNote(null);
    const text = await recallLast(wisp);
    setNote(text === null ? null : { wispId: wisp.wisp_id, text });
    setRecalling(false);
  };
  return (
    <div className="flex items-center gap-2">
      {note?.wispId === wisp.wisp_id && (
        <span role="status" className="text-xs text-tertiary">
          {note.text}
        </span>
      )}
      <Button size="sm" variant="secondary" title="Load the most recent message or summary into the chat" disabled={recalling} onClick={() => void recall()}>
        {recalling ? "Loading..." : "Recall Last"}
      </Button>
    </div>
  );
}
