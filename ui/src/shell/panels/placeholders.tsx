// Stand-ins for the views that the screens of later work put into the panels. Each takes what
// the real view will be given and says what will be there.
import type { ReactNode } from "react";
import { useChatMessageStore } from "../../chat/messageStore";
import { Button } from "../../shared/Button";
import { Card } from "../../shared/Card";
import { modelDisplayName } from "../../shared/modelDisplayName";
import type { Connection, Wisp } from "../../shared/records";
import { useWispOrder } from "../roster/useWispOrder";
import { useSessionStore } from "../session/sessionStore";
import { useTabStore } from "../tabs/tabStore";
import type { NewWispValues, WispConfigChanges } from "./wispActions";

const names = (wisps: Wisp[], none: string) => (wisps.length > 0 ? wisps.map((w) => w.name).join(", ") : none);

/** A centred note in a panel: what this view will hold. */
export function PanelPlaceholder({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-8 text-center">
      <h2 className="font-display text-2xl tracking-wider text-accent-primary">{title}</h2>
      <div className="max-w-xl font-cyber text-lg text-tertiary">{children}</div>
    </div>
  );
}

interface DashboardProps {
  roster: Wisp[];
  onCreate: () => void;
  onDelete: (wisp: Wisp) => void;
  onUpdateConfig: (wispId: string, changes: WispConfigChanges) => Promise<void>;
}

/** The Dashboard's wisp cards, search, backups and wallet actions will be here; for now a plain list. */
export function DashboardPlaceholder({ roster, onCreate, onDelete }: DashboardProps) {
  const userId = useSessionStore((s) => s.userId);
  const switchTabAndSelect = useTabStore((s) => s.switchTabAndSelect);
  const ordered = useWispOrder(userId, roster);
  return (
    <div className="flex h-full flex-col gap-4 overflow-y-auto p-6">
      <div className="flex items-center justify-between">
        <p className="font-cyber text-lg text-tertiary">The wisp cards, backups and wallet actions will be here.</p>
        <Button size="sm" onClick={onCreate}>
          {roster.length === 0 ? "+ Create Your First Wisp" : "+ New Wisp"}
        </Button>
      </div>
      <ul aria-label="Your wisps" className="flex flex-col gap-2">
        {ordered.map((w) => (
          <li key={w.wisp_id}>
            <Card className="flex items-center justify-between px-4 py-3">
              <span>
                <span className="font-semibold text-primary">{w.name}</span>
                <span className="ml-3 text-sm text-tertiary">{modelDisplayName(w.ai_model)}</span>
              </span>
              <span className="flex gap-2">
                <Button size="sm" variant="secondary" onClick={() => switchTabAndSelect("dashboard", w.wisp_id)}>
                  Chat
                </Button>
                <Button size="sm" variant="danger" onClick={() => onDelete(w)}>
                  Delete
                </Button>
              </span>
            </Card>
          </li>
        ))}
      </ul>
    </div>
  );
}

interface CreateWizardProps {
  isOpen: boolean;
  onClose: () => void;
  onCreate: (values: NewWispValues) => Promise<void>;
  onWispsChange: () => Promise<void>;
}

/** The create-and-mint wizard will open here as a modal. */
export function CreateWispWizardPlaceholder({ isOpen, onClose }: CreateWizardProps) {
  if (!isOpen) return null;
  return (
    <div role="dialog" aria-modal="true" aria-label="Create a wisp" className="fixed inset-0 z-50 flex items-center justify-center bg-black/70 p-6">
      <Card variant="elevated" className="w-full max-w-md bg-secondary p-6 text-center">
        <p className="font-cyber text-lg text-tertiary">The wizard that creates and mints a new wisp will be here.</p>
        <Button variant="ghost" onClick={onClose} className="mt-5">
          Close
        </Button>
      </Card>
    </div>
  );
}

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
  return <PanelPlaceholder title="Group Chat">The group conversation of {names(selected, "the selected wisps")} will be here.</PanelPlaceholder>;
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

interface BlocksProps {
  selected: Wisp[];
  userId: string | null;
  password: string | null;
  isActive: boolean;
  onWispsChange: () => Promise<void>;
}

export function BlocksPlaceholder({ selected }: BlocksProps) {
  return <PanelPlaceholder title="Blocks">The memory blocks of {names(selected, "the selected wisp")} will be browsed here.</PanelPlaceholder>;
}

interface WalletsProps {
  wisps: Wisp[];
  selectedWispIds: string[];
  /** Selects a wisp as a plain click in the roster does. */
  onWispSelect: (wispId: string) => void;
}

export function WalletsPlaceholder({ wisps, selectedWispIds }: WalletsProps) {
  const selected = wisps.filter((w) => selectedWispIds.includes(w.wisp_id));
  return <PanelPlaceholder title="Wallets">The wallet of {names(selected, "each wisp")} will be here.</PanelPlaceholder>;
}

/** A tab whose view is handed the roster. */
export function RosterViewPlaceholder({ title, children }: { title: string; roster: Wisp[]; children: ReactNode }) {
  return <PanelPlaceholder title={title}>{children}</PanelPlaceholder>;
}
