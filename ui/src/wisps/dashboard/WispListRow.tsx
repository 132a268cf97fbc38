import type { HTMLAttributes, MouseEvent, ReactNode } from "react";
import { Button } from "../../shared/Button";
import type { Wisp } from "../../shared/records";
import { Avatar } from "../card/Avatar";
import { listModelLabel } from "../choices/modelTables";
import { listVoiceLabel } from "../choices/voiceTables";
import { voiceLibrary } from "../../shell/wispServices";
import { wispColor } from "../wispColor";

const STATUS_DOT: Record<string, string> = { active: "#22c55e", inactive: "#ef4444", busy: "#f59e0b" };

export interface WispListRowProps {
  wisp: Wisp;
  selected: boolean;
  avatarSrc: string | null;
  /** A click on the row (not on a button): the selection changes as on the card. */
  onToggleSelection: (e: MouseEvent) => void;
  onChat: () => void;
  onReset?: () => void;
  onDelete: () => void;
  /** Put on the avatar, which is the handle for dragging the row to another place. */
  dragHandleProps?: HTMLAttributes<HTMLElement>;
}

function Column({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex shrink-0 flex-col text-xs">
      <span className="text-tertiary">{label}</span>
      <span className="flex items-center gap-1 text-secondary">{children}</span>
    </div>
  );
}

/** One wisp on one line of the Dashboard's list view: who it is, how it is set up, and its three actions. */
export function WispListRow({ wisp, selected, avatarSrc, onToggleSelection, onChat, onReset, onDelete, dragHandleProps }: WispListRowProps) {
  const library = voiceLibrary.use((v) => v.voiceLibrary);
  const color = wispColor(wisp);
  const stop = (fn: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    fn();
  };
  const chain = wisp.home_blockchain;
  return (
    <div
      data-wisp-row={wisp.wisp_id}
      aria-selected={selected}
      onClick={onToggleSelection}
      className="glass-card flex min-w-0 cursor-pointer items-center gap-4 px-3 py-2"
      style={{ border: `1px solid ${selected ? color : "transparent"}` }}
    >
      <div title="Drag to reorder" className="cursor-grab" {...dragHandleProps}>
        <Avatar src={avatarSrc} name={wisp.name} color={color} className="h-10 w-10 text-base" />
      </div>
      <div className="min-w-0 flex-1">
        <div className="truncate font-semibold" style={{ color }}>
          {wisp.name}
        </div>
        <div className="truncate font-mono text-[10px] text-tertiary">{wisp.wisp_id}</div>
        <div className="mt-0.5 flex min-w-0 flex-wrap items-center gap-x-3 text-xs text-secondary">
          <span>Model: {listModelLabel(wisp.ai_model)}</span>
          {wisp.voice_model && <span>Voice: {listVoiceLabel(wisp.voice_model, library)}</span>}
          <span className="flex items-center gap-1">
            Color: <span className="inline-block h-3 w-3 rounded-sm" style={{ background: color }} /> {color}
          </span>
          {wisp.creator && <span>By: {wisp.creator}</span>}
        </div>
      </div>
      {wisp.memory_blocks_count != null && <Column label="Blocks">{wisp.memory_blocks_count}</Column>}
      {chain && <Column label="Blockchain">{chain === "bitcoincash" ? "Bitcoin Cash" : chain}</Column>}
      {wisp.status && (
        <Column label="Status">
          <span aria-hidden className="inline-block h-2 w-2 rounded-full" style={{ background: STATUS_DOT[wisp.status] ?? "#64748b" }} />
          {wisp.status}
        </Column>
      )}
      <div className="flex shrink-0 gap-2">
        <Button size="sm" onClick={stop(onChat)}>
          Chat
        </Button>
        {onReset && (
          <Button size="sm" variant="secondary" onClick={stop(onReset)}>
            Reset
          </Button>
        )}
        <Button size="sm" variant="danger" onClick={stop(onDelete)}>
          Delete
        </Button>
      </div>
    </div>
  );
}
