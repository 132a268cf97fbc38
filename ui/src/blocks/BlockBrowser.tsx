import { useState, type MouseEvent, type ReactNode } from "react";
import { Button } from "../shared/Button";
import { Modal } from "../shared/Modal";
import type { Wisp } from "../shared/records";
import { useLoadFailure } from "../shared/useLoadFailure";
import { nameInitial } from "../shared/wispInitial";
import { session } from "../shell/ports";
import { wispAvatarAddress } from "../shell/wispAvatar";
import { BlockDetail, type BlockRecord } from "./BlockDetail";
import { dateText, matchPercent, num, obj, text } from "./format";
import { SectionView, SystemStatePanel } from "./SystemStatePanel";
import { PAGE, useBlockBrowser, type BlockBrowserEngine, type BlocksChainState } from "./useBlockBrowser";

export type { BlocksChainState } from "./useBlockBrowser";

const TYPES = ["GENESIS", "MESSAGE", "ACTION", "SUMMARY", "GAME"];

interface Props {
  selected: Wisp[];
  isActive: boolean;
  chainState: BlocksChainState;
  onWispsChange: () => Promise<void>;
}

/** The Blocks tab: one wisp's session and permanent blocks, its context preview, and the detail of what is picked. */
export function BlockBrowser(props: Props) {
  const { selected } = props;
  if (selected.length === 0)
    return (
      <Notice title="Block Browser">Select a single wisp from the roster to view its memory blocks</Notice>
    );
  if (selected.length > 1) return <Notice title="Multiple Wisps Selected">Please select only one wisp to view its blocks</Notice>;
  return <OneWisp {...props} wisp={selected[0]} />;
}

function Notice({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-center">
      <h2 className="font-cyber text-2xl text-primary">{title}</h2>
      <p className="text-tertiary">{children}</p>
    </div>
  );
}

function OneWisp({ wisp, isActive, chainState, onWispsChange }: Props & { wisp: Wisp }) {
  const blocks = useBlockBrowser({ wisp, isActive, chainState, onWispsChange });
  const { section, selectedBlock } = blocks;
  return (
    <div className="flex h-full min-h-0 gap-4 p-4">
      <div className="flex w-[26rem] min-w-0 shrink-0 flex-col gap-3 overflow-y-auto pr-1" aria-label="Block lists">
        <ListsHeader blocks={blocks} wisp={wisp} />
        {blocks.contextShown && (
          <SystemStatePanel context={blocks.context} loading={blocks.contextLoading} selected={section?.type ?? null} onSelect={blocks.pickSection} />
        )}
        <ShortTermMemory blocks={blocks} />
        <LongTermMemory blocks={blocks} />
      </div>

      <div className="min-w-0 flex-1 overflow-y-auto rounded-lg border border-glass-border p-4" aria-label="Detail">
        {section ? (
          <SectionView section={section} />
        ) : selectedBlock ? (
          <BlockDetail block={selectedBlock} content={blocks.shownContent ?? selectedBlock.content} wisps={[wisp]} />
        ) : (
          <div className="flex h-full flex-col items-center justify-center text-center">
            <h3 className="text-lg font-semibold text-secondary">No Block Selected</h3>
            <p className="text-sm text-tertiary">Click on a block or context section to view details</p>
          </div>
        )}
      </div>

      <SessionDialogs blocks={blocks} wisp={wisp} />
    </div>
  );
}

function ListsHeader({ blocks, wisp }: { blocks: BlockBrowserEngine; wisp: Wisp }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <div className="flex items-center gap-2">
        <Avatar wisp={wisp} />
        <h2 className="font-cyber text-xl" style={{ color: wisp.favorite_color || "#00ff88" }}>
          {wisp.name}
        </h2>
      </div>
      <div className="flex gap-1">
        <IconButton title="Refresh blocks" disabled={blocks.blocksLoading} onClick={blocks.refreshBlocks}>
          🔄
        </IconButton>
        <Button size="sm" variant="secondary" title="Refresh blocks and context" onClick={blocks.refreshAll}>
          {blocks.blocksLoading || blocks.contextLoading ? "Loading..." : "Refresh"}
        </Button>
        <IconButton title={blocks.contextShown ? "Hide context preview" : "Show context preview"} onClick={blocks.toggleContext}>
          {blocks.contextShown ? "👁" : "🙈"}
        </IconButton>
      </div>
    </div>
  );
}

/** The session, with its anchoring and discarding, and the permanent blocks the context holds. */
function ShortTermMemory({ blocks }: { blocks: BlockBrowserEngine }) {
  const { sessionBlocks, sessionTotal, sortedSession, sessionCount, setSessionCount, multi, selectedBlock, stm, recent, recalled, shortBadge } = blocks;
  return (
    <Panel title="Short-term Memory" badge={`${shortBadge} ${shortBadge === 1 ? "block" : "blocks"}`}>
      <ListControls total={sessionBlocks.length} shown={sessionCount} setShown={setSessionCount} newestFirst={blocks.newestFirst} setNewestFirst={blocks.setNewestFirst} />
      {sessionBlocks.length > 0 ? (
        <>
          <div className="flex gap-2">
            <Button size="sm" onClick={() => blocks.setDialog("anchor")}>
              ⚓ Anchor Session
            </Button>
            <Button size="sm" variant="danger" onClick={() => blocks.setDialog("discard")}>
              🗑️ Discard
            </Button>
          </div>
          <Panel title="Current Session" badge={sessionTotal}>
            {sessionBlocks.length > 1 && <p className="text-xs text-tertiary">Tip: Ctrl+click to select multiple, Shift+click for range</p>}
            <ul aria-label="Session blocks">
              {sortedSession.slice(0, sessionCount).map((b) => (
                <BlockItem
                  key={b.block_number}
                  block={b}
                  checked={multi.has(b.block_number)}
                  active={selectedBlock?.block_number === b.block_number}
                  onClick={(e) => blocks.pick(b, "session", e)}
                />
              ))}
            </ul>
            <ShowMore total={sortedSession.length} shown={sessionCount} setShown={setSessionCount} />
          </Panel>
        </>
      ) : (
        <p className="text-sm text-tertiary">No session blocks - start a conversation to create short-term memories</p>
      )}
      {recent.length > 0 && (
        <Panel title="Recent History" badge={num(obj(stm.recent_permanent).count) ?? recent.length}>
          <ul>
            {blocks.recentSorted.map((b, i) => (
              <li key={i}>
                <button type="button" className="w-full rounded px-2 py-1 text-left text-sm hover:bg-white/5" onClick={() => blocks.pickPermanent(b.block_number, "recent")}>
                  Block #{num(b.block_number)} <span className="text-tertiary">{text(b.block_type)}</span>{" "}
                  <span className="text-xs text-tertiary">{dateText(b.timestamp)}</span>
                </button>
              </li>
            ))}
          </ul>
        </Panel>
      )}
      {recalled.length > 0 && (
        <Panel title="Recalled Memories" badge={num(obj(stm.semantic_recalls).count) ?? recalled.length}>
          <ul>
            {recalled.map((b, i) => (
              <li key={i}>
                <button type="button" className="w-full rounded px-2 py-1 text-left text-sm hover:bg-white/5" onClick={() => blocks.pickPermanent(b.block_number, "recalled")}>
                  #{num(b.block_number)} <span className="text-tertiary">{text(b.block_type)}</span> <span className="text-xs text-tertiary">{dateText(b.timestamp)}</span>{" "}
                  <span className="text-accent-secondary">{matchPercent(num(b.relevance_score) ?? 0)}% match</span>
                </button>
              </li>
            ))}
          </ul>
        </Panel>
      )}
    </Panel>
  );
}

/** The permanent blocks, searched and filtered by type. */
function LongTermMemory({ blocks }: { blocks: BlockBrowserEngine }) {
  const { permanentBlocks, matches, longCount, setLongCount, selectedBlock } = blocks;
  return (
    <Panel title="Long-term Memory" badge={permanentBlocks.length}>
      <div className="flex gap-2">
        <input className="glass-input min-w-0 flex-1 px-2 py-1 text-sm" placeholder="Search blocks..." value={blocks.search} onChange={(e) => blocks.setSearch(e.target.value)} />
        <select aria-label="Block type" className="glass-input px-2 py-1 text-sm" value={blocks.typeFilter} onChange={(e) => blocks.setTypeFilter(e.target.value)}>
          <option value="all">All Types</option>
          {TYPES.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
      </div>
      <ListControls total={matches.length} shown={longCount} setShown={setLongCount} newestFirst={blocks.longNewestFirst} setNewestFirst={blocks.setLongNewestFirst} />
      {permanentBlocks.length === 0 ? (
        <p className="text-sm text-tertiary">No permanent blocks yet</p>
      ) : matches.length === 0 ? (
        <p className="text-sm text-tertiary">No blocks match your search</p>
      ) : (
        <ul aria-label="Permanent blocks">
          {matches.slice(0, longCount).map((b) => (
            <BlockItem key={b.block_number} block={b} active={selectedBlock?.block_number === b.block_number} onClick={() => blocks.pick(b, "permanent")} />
          ))}
        </ul>
      )}
      <ShowMore total={matches.length} shown={longCount} setShown={setLongCount} />
    </Panel>
  );
}

function SessionDialogs({ blocks, wisp }: { blocks: BlockBrowserEngine; wisp: Wisp }) {
  const { dialog, setDialog, sessionTotal, multi, selectedSession } = blocks;
  return (
    <>
      {dialog === "anchor" && (
        <Modal title="⚓ Anchor Session to Chain?" width="md" className="gap-3" onEscape={() => setDialog(null)}>
          <p className="text-sm">
            Session Blocks to Anchor: <strong>{sessionTotal}</strong> {sessionTotal === 1 ? " block" : " blocks"}
          </p>
          <p className="text-sm text-secondary">
            This will permanently commit {sessionTotal} session block{sessionTotal === 1 ? "" : "s"} to {wisp.name}'s memory chain. These memories will
            become part of their permanent identity and cannot be undone.
          </p>
          <div className="flex justify-end gap-2">
            <Button size="sm" variant="secondary" onClick={() => setDialog(null)}>
              Cancel
            </Button>
            <Button size="sm" onClick={blocks.anchor}>
              ⚓ Anchor to Chain
            </Button>
          </div>
        </Modal>
      )}
      {dialog === "discard" && (
        <DiscardDialog
          total={sessionTotal}
          multi={[...multi].sort((a, b) => b - a)}
          single={multi.size === 0 && selectedSession.length === 1 ? selectedSession[0] : null}
          onCancel={() => setDialog(null)}
          onSelected={blocks.discardSelected}
          onAll={blocks.discardAll}
        />
      )}
      {blocks.anchoring && (
        <Modal title="Anchoring Blocks..." label="Anchoring Blocks..." titleClassName="text-lg text-primary" overlayClassName="z-50 bg-black/60" width="md" className="text-center">
          <p className="text-sm text-secondary">Converting session blocks to permanent blockchain entries.</p>
        </Modal>
      )}
    </>
  );
}

function DiscardDialog({
  total,
  multi,
  single,
  onCancel,
  onSelected,
  onAll,
}: {
  total: number;
  multi: number[];
  single: BlockRecord | null;
  onCancel: () => void;
  onSelected: () => void;
  onAll: () => void;
}) {
  const k = multi.length;
  return (
    <Modal title="⚠️ Discard Session Blocks?" width="md" className="gap-3" onEscape={onCancel}>
      {k > 0 ? (
        <>
          <p className="text-sm">
            Selected Blocks: {k} block{k === 1 ? "" : "s"} selected
          </p>
          <p className="font-mono text-sm">
            {multi
              .slice(0, 5)
              .map((n) => `#${n}`)
              .join(", ")}
            {k > 5 && ` +${k - 5} more`}
          </p>
          <p className="text-sm text-secondary">
            You can discard the {k} selected block{k === 1 ? "" : "s"} or all {total} session blocks. This action cannot be undone.
          </p>
        </>
      ) : single ? (
        <>
          <p className="text-sm">
            Selected Block: Block #{single.block_number} ({single.block_type})
          </p>
          <p className="text-sm text-secondary">You can discard the selected session block or all {total} session blocks. This action cannot be undone.</p>
        </>
      ) : (
        <p className="text-sm text-secondary">Are you sure you want to discard all {total} session blocks? This action cannot be undone.</p>
      )}
      <div className="flex justify-end gap-2">
        <Button size="sm" variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        {(k > 0 || single) && (
          <Button size="sm" variant="danger" onClick={onSelected}>
            {`Discard ${k > 0 ? `${k} ` : ""}Selected`}
          </Button>
        )}
        <Button size="sm" variant="danger" onClick={onAll}>
          Discard All
        </Button>
      </div>
    </Modal>
  );
}

function Panel({ title, badge, children }: { title: string; badge?: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <section className="rounded-lg border border-glass-border" aria-label={title}>
      <button type="button" aria-expanded={open} className="flex w-full items-center justify-between px-3 py-2 text-sm font-semibold" onClick={() => setOpen((o) => !o)}>
        <span>
          {open ? "▼" : "▶"} {title}
        </span>
        {badge !== undefined && <span className="rounded bg-white/10 px-2 text-xs">{badge}</span>}
      </button>
      {open && <div className="flex flex-col gap-2 border-t border-glass-border px-3 py-2">{children}</div>}
    </section>
  );
}

function ListControls({
  total,
  shown,
  setShown,
  newestFirst,
  setNewestFirst,
}: {
  total: number;
  shown: number;
  setShown: (n: number) => void;
  newestFirst: boolean;
  setNewestFirst: (b: boolean) => void;
}) {
  return (
    <div className="flex justify-end gap-2 text-xs">
      {total > PAGE && shown < total && (
        <button type="button" className="text-accent-secondary" onClick={() => setShown(total)}>
          Show All
        </button>
      )}
      {shown > PAGE && (
        <button type="button" className="text-accent-secondary" onClick={() => setShown(PAGE)}>
          Minimize
        </button>
      )}
      <button type="button" className="text-accent-secondary" title={newestFirst ? "Showing newest first" : "Showing oldest first"} onClick={() => setNewestFirst(!newestFirst)}>
        {newestFirst ? "↓ New" : "↑ Old"}
      </button>
    </div>
  );
}

function ShowMore({ total, shown, setShown }: { total: number; shown: number; setShown: (n: number) => void }) {
  if (shown >= total) return null;
  return (
    <button type="button" className="text-sm text-accent-secondary" onClick={() => setShown(Math.min(total, shown + PAGE))}>
      Show More ({total - shown} remaining)
    </button>
  );
}

function BlockItem({ block, checked, active, onClick }: { block: BlockRecord; checked?: boolean; active?: boolean; onClick: (e: MouseEvent) => void }) {
  return (
    <li>
      <button
        type="button"
        aria-pressed={active}
        className={`flex w-full items-center justify-between rounded px-2 py-1 text-left text-sm ${active ? "bg-accent-primary/15" : "hover:bg-white/5"}`}
        onClick={onClick}
      >
        <span>
          Block #{block.block_number} {checked && <span aria-label="selected">✓</span>}
        </span>
        <span className="text-xs text-tertiary">
          {block.block_type} · {dateText(block.timestamp, "")}
        </span>
      </button>
    </li>
  );
}

function IconButton({ title, disabled, onClick, children }: { title: string; disabled?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" title={title} aria-label={title} disabled={disabled} className="rounded px-2 py-1 hover:bg-white/10 disabled:opacity-40" onClick={onClick}>
      {children}
    </button>
  );
}

function Avatar({ wisp }: { wisp: Wisp }) {
  // The avatar lies below the signed-in user's data directory, in a folder named for the user.
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir ?? null);
  const src = wispAvatarAddress(wisp, userId, dataDir);
  const [failed, onError] = useLoadFailure(src);
  if (!src || failed)
    return (
      <div className="flex h-9 w-9 items-center justify-center rounded-full font-bold" style={{ background: wisp.favorite_color || "#00ff88" }}>
        {nameInitial(wisp.name || "")}
      </div>
    );
  return <img src={src} alt="" className="h-9 w-9 rounded-full object-cover" onError={onError} />;
}
