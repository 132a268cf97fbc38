// Stand-ins for the conversation views that later work fills in. Each takes what the real view
// will be given and says what will be there.
import { modelDisplayName } from "../shared/modelDisplayName";
import { PanelPlaceholder, wispNames } from "../shared/PanelPlaceholder";
import type { Connection, Wisp } from "../shared/records";
import { useChatMessageStore } from "./messageStore";

/** The conversation with one wisp will be here; for now its messages, plainly. */
export function SingleConversationPlaceholder({ wisp }: { wisp: Wisp | null; onModelChange: (wispId: string, model: string) => void }) {
  const messages = useChatMessageStore((s) => (wisp ? s.messagesByWisp[wisp.wisp_id] : undefined));
  if (!wisp) return <PanelPlaceholder title="Chat">Select a wisp in the roster to talk with it.</PanelPlaceholder>;
  return (
    <PanelPlaceholder title="Chat">
      <p>The conversation with {wisp.name} will be here.</p>
      {messages && messages.length > 0 && (
        <ul aria-label="Messages" className="mt-4 flex flex-col gap-2 text-left font-sans text-sm text-secondary">
          {messages.map((m) => (
            <li key={m.id} className="glass-card px-3 py-2 whitespace-pre-wrap">
              <span className="text-accent-primary">{m.sender === "wisp" ? m.wispName : "You"}: </span>
              {m.content}
            </li>
          ))}
        </ul>
      )}
    </PanelPlaceholder>
  );
}

export function GroupConversationPlaceholder({ selected }: { selected: Wisp[]; roster: Wisp[] }) {
  return <PanelPlaceholder title="Group Chat">The group conversation of {wispNames(selected, "the selected wisps")} will be here.</PanelPlaceholder>;
}

export function NetworkConversationPlaceholder({ connections }: { selected: Wisp[]; roster: Wisp[]; connections: Connection[]; mode: "p2p" }) {
  return (
    <PanelPlaceholder title="P2P Network">
      Conversations with wisps of other owners over the network will be here ({connections.length} connection
      {connections.length === 1 ? "" : "s"}).
    </PanelPlaceholder>
  );
}

/** The model indicator of the AI settings, for the one wisp selected in Chat. */
export function ModelIndicatorPlaceholder({ wisp }: { wisp: Wisp }) {
  return <span className="text-sm text-tertiary">{modelDisplayName(wisp.ai_model)}</span>;
}
