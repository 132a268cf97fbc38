import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { Button } from "../shared/Button";
import { errorText } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import { useLoadFailure } from "../shared/useLoadFailure";
import { nameInitial } from "../shared/wispInitial";
import { emit, invoke } from "../shell/native";
import { wispAvatarAddress } from "../shell/wispAvatar";
import { BlockDetail, type BlockRecord } from "./BlockDetail";
import { dateText, isObj, list, matchPercent, num, obj, text } from "./format";
import { SectionView, SystemStatePanel, sectionRows, type ContextPreview, type SelectedSection } from "./SystemStatePanel";

/** What the screen needs of the page's chain-state cache. */
export interface BlocksChainState {
  cacheVersion: number;
  getChainState(wispId: string): ContextPreview | null;
  loadChainState(wispId: string, force?: boolean): Promise<ContextPreview | null>;
  isLoading(wispId: string): boolean;
}

type Origin = "session" | "recent" | "recalled" | "permanent";
const PAGE = 10;
const TYPES = ["GENESIS", "MESSAGE", "ACTION", "SUMMARY", "GAME"];

interface Props {
  selected: Wisp[];
  userId: string | null;
  password: string | null;
  dataDir?: string | null;
  isActive: boolean;
  chainState: BlocksChainState;
  onWispsChange: () => Promise<void>;
}

function asBlocks(v: unknown): BlockRecord[] {
  return list(v).filter((b): b is BlockRecord => isObj(b) && typeof b.block_number === "number" && typeof b.block_type === "string");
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

function OneWisp({ wisp, userId, password, dataDir, isActive, chainState, onWispsChange }: Props & { wisp: Wisp }) {
  const wispId = wisp.wisp_id;
  const [sessionBlocks, setSessionBlocks] = useState<BlockRecord[]>([]);
  // Anchoring and discarding take the whole session, which may be longer than the page loaded.
  const [sessionTotal, setSessionTotal] = useState(0);
  const [permanentBlocks, setPermanentBlocks] = useState<BlockRecord[]>([]);
  const [loadedWisp, setLoadedWisp] = useState<string | null>(null);
  const [selectedBlock, setSelectedBlock] = useState<BlockRecord | null>(null);
  const [, setOrigin] = useState<Origin | null>(null);
  const [shownContent, setShownContent] = useState<unknown>(null);
  const [multi, setMulti] = useState<Set<number>>(new Set());
  const [rangeAnchor, setRangeAnchor] = useState<number | null>(null);
  const [section, setSection] = useState<SelectedSection | null>(null);
  const [context, setContext] = useState<ContextPreview | null>(null);
  const [contextLoading, setContextLoading] = useState(false);
  const [blocksLoading, setBlocksLoading] = useState(false);
  const [contextShown, setContextShown] = useState(true);
  const [newestFirst, setNewestFirst] = useState(true);
  const [longNewestFirst, setLongNewestFirst] = useState(true);
  const [sessionCount, setSessionCount] = useState(PAGE);
  const [longCount, setLongCount] = useState(PAGE);
  const [search, setSearch] = useState("");
  const [typeFilter, setTypeFilter] = useState("all");
  const [dialog, setDialog] = useState<"anchor" | "discard" | null>(null);
  const [anchoring, setAnchoring] = useState(false);
  const current = useRef(wispId);
  current.current = wispId;

  const loadBlocks = useCallback(async () => {
    if (!userId) return;
    const forWisp = wispId;
    setBlocksLoading(true);
    try {
      const answer = await invoke("get_wisp_blocks", { userId, wispId: forWisp, ...(password ? { password } : {}) } as never);
      if (current.current !== forWisp) return; // the user moved on to another wisp
      if (answer?.success === true) {
        const session = asBlocks(answer.session_blocks);
        setSessionBlocks(session);
        setSessionTotal(Math.max(session.length, num(answer.total_session_blocks) ?? 0));
        setPermanentBlocks(asBlocks(answer.permanent_blocks));
        setSessionCount(PAGE);
        setLongCount(PAGE);
        setMulti(new Set());
        setRangeAnchor(null);
      } else {
        console.error("Failed to load blocks:", answer);
        alertUser(`Failed to load blocks: ${String(obj(answer).error ?? "unknown error")}`);
      }
    } catch (err) {
      if (current.current === forWisp) alertUser(`Failed to load blocks: ${errorText(err)}`);
    } finally {
      if (current.current === forWisp) setBlocksLoading(false);
    }
  }, [userId, password, wispId]);

  const loadContext = useCallback(
    async (force = false) => {
      const forWisp = wispId;
      const cached = chainState.getChainState(forWisp);
      if (cached && !force) setContext(cached);
      if (!cached) setContextLoading(true);
      try {
        const fresh = await chainState.loadChainState(forWisp, force);
        if (current.current !== forWisp) return;
        if (fresh) setContext(fresh);
      } catch (err) {
        console.error("Failed to load context preview:", err);
        if (current.current === forWisp && !cached) setContext(null);
      } finally {
        if (current.current === forWisp) setContextLoading(false);
      }
    },
    [chainState, wispId],
  );

  // A new wisp: forget the previous one's lists and picks, show its cached preview at once, then load.
  useEffect(() => {
    if (loadedWisp === wispId) return;
    setSessionBlocks([]);
    setSessionTotal(0);
    setPermanentBlocks([]);
    setSelectedBlock(null);
    setOrigin(null);
    setSection(null);
    setMulti(new Set());
    setRangeAnchor(null);
    setContext(chainState.getChainState(wispId));
    let live = true;
    void (async () => {
      await loadBlocks();
      await loadContext();
      if (live) setLoadedWisp(wispId);
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wispId]);

  // The tab coming to the front, or a chain-state event while it is in front: reload, and rebuild the open section.
  const loaded = loadedWisp === wispId;
  const seen = useRef({ isActive, version: chainState.cacheVersion });
  useEffect(() => {
    const before = seen.current;
    seen.current = { isActive, version: chainState.cacheVersion };
    // Only the tab coming to the front or a new cache version reloads; the first load itself does not.
    const cameToFront = isActive && !before.isActive;
    const newVersion = chainState.cacheVersion !== before.version;
    if (!isActive || !loaded || (!cameToFront && !newVersion)) return;
    void loadBlocks();
    const cached = chainState.getChainState(wispId);
    if (cached) {
      setContext(cached);
      setSection((s) => {
        if (!s) return s;
        const row = sectionRows(cached).find((r) => r.type === s.type);
        return row ? { ...s, data: row.data, title: row.title } : s;
      });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isActive, chainState.cacheVersion, loaded]);

  const clearPicks = () => {
    setSelectedBlock(null);
    setOrigin(null);
    setMulti(new Set());
    setRangeAnchor(null);
  };

  const pick = (block: BlockRecord, origin: Origin, e?: MouseEvent) => {
    try {
      const isSession = origin === "session";
      if (isSession && e?.shiftKey && rangeAnchor !== null) {
        const lo = Math.min(rangeAnchor, block.block_number);
        const hi = Math.max(rangeAnchor, block.block_number);
        setMulti((m) => {
          const next = new Set(m);
          if (next.size === 0) next.add(rangeAnchor);
          for (const b of sessionBlocks) if (b.block_number >= lo && b.block_number <= hi) next.add(b.block_number);
          return next;
        });
      } else if (isSession && (e?.ctrlKey || e?.metaKey)) {
        setMulti((m) => {
          const next = new Set(m);
          if (next.size === 0 && rangeAnchor !== null && rangeAnchor !== block.block_number) next.add(rangeAnchor);
          if (next.has(block.block_number)) next.delete(block.block_number);
          else next.add(block.block_number);
          return next;
        });
      } else {
        setMulti(new Set());
      }
      setSelectedBlock(block);
      setOrigin(origin);
      setShownContent(block.content);
      setSection(null);
      setRangeAnchor(isSession ? block.block_number : e?.shiftKey || e?.ctrlKey || e?.metaKey ? rangeAnchor : null);
    } catch (err) {
      alertUser(`Error displaying block: ${errorText(err)}`);
    }
  };

  const pickPermanent = (number: unknown, origin: Origin) => {
    const block = permanentBlocks.find((b) => b.block_number === number);
    if (block) pick(block, origin);
  };

  const anchor = async () => {
    setDialog(null);
    setAnchoring(true);
    try {
      if (!userId || !password) throw "Not signed in";
      const answer = await invoke("anchor_session", { userId, wispId, password });
      // A refusal is an answer, not a failure: say why rather than act as if it worked.
      if (isObj(answer) && answer.success === false) throw typeof answer.error === "string" && answer.error ? answer.error : "the backend refused";
      await loadBlocks();
      await loadContext(true);
      await onWispsChange();
    } catch (err) {
      alertUser(`Failed to anchor session: ${errorText(err)}`);
    } finally {
      setAnchoring(false);
    }
  };

  const discardAll = async () => {
    setDialog(null);
    try {
      if (!userId || !password) throw "Not signed in";
      const answer = await invoke("discard_session", { userId, wispId, password });
      if (isObj(answer) && answer.success === false) throw typeof answer.error === "string" && answer.error ? answer.error : "the backend refused";
      await loadBlocks();
      await loadContext();
      clearPicks();
      const model = obj(answer).current_model;
      if (typeof model === "string" && model) void emit("wisp-model-changed", { wispId, newModel: model });
    } catch (err) {
      alertUser(`Failed to discard session: ${errorText(err)}`);
    }
  };

  const sessionSelection = (): BlockRecord[] => {
    if (multi.size > 0) return sessionBlocks.filter((b) => multi.has(b.block_number));
    if (selectedBlock && selectedBlock.block_number < 0) {
      const b = sessionBlocks.find((s) => s.block_number === selectedBlock.block_number);
      return b ? [b] : [];
    }
    return [];
  };

  const discardSelected = async () => {
    const chosen = sessionSelection().sort((a, b) => a.block_number - b.block_number);
    setDialog(null);
    try {
      if (!userId || !password) throw "Not signed in";
      for (const b of chosen) {
        const answer = await invoke("delete_session_block", {
          userId,
          wispId,
          blockNumber: b.block_number,
          password,
          ...(typeof b.timestamp === "number" && Number.isInteger(b.timestamp) ? { timestamp: b.timestamp } : {}),
        } as never);
        if (isObj(answer) && answer.success === false) throw typeof answer.error === "string" && answer.error ? answer.error : "the backend refused";
      }
    } catch (err) {
      alertUser(`Failed to discard block(s): ${errorText(err)}`);
      return;
    }
    await loadBlocks();
    await loadContext();
    clearPicks();
  };

  const stm = obj(context?.short_term_memory);
  const recent = list(obj(stm.recent_permanent).blocks).map(obj);
  const recalled = list(obj(stm.semantic_recalls).blocks).map(obj);
  const shortBadge = sessionTotal + (num(obj(stm.recent_permanent).count) ?? 0) + (num(obj(stm.semantic_recalls).count) ?? 0);

  const sortedSession = useMemo(
    () => [...sessionBlocks].sort((a, b) => (newestFirst ? a.block_number - b.block_number : b.block_number - a.block_number)),
    [sessionBlocks, newestFirst],
  );
  const matches = useMemo(() => {
    const needle = search.toLowerCase();
    return permanentBlocks
      .filter((b) => (typeFilter === "all" || b.block_type === typeFilter) && (!needle || safeJson(b).toLowerCase().includes(needle)))
      .sort((a, b) => (longNewestFirst ? b.block_number - a.block_number : a.block_number - b.block_number));
  }, [permanentBlocks, search, typeFilter, longNewestFirst]);
  const recentSorted = [...recent].sort((a, b) => (newestFirst ? (num(b.block_number) ?? 0) - (num(a.block_number) ?? 0) : (num(a.block_number) ?? 0) - (num(b.block_number) ?? 0)));

  const color = wisp.favorite_color || "#00ff88";
  const selectedSession = sessionSelection();

  return (
    <div className="flex h-full min-h-0 gap-4 p-4">
      <div className="flex w-[26rem] min-w-0 shrink-0 flex-col gap-3 overflow-y-auto pr-1" aria-label="Block lists">
        <div className="flex items-center justify-between gap-2">
          <div className="flex items-center gap-2">
            <Avatar wisp={wisp} userId={userId} dataDir={dataDir ?? null} />
            <h2 className="font-cyber text-xl" style={{ color }}>
              {wisp.name}
            </h2>
          </div>
          <div className="flex gap-1">
            <IconButton title="Refresh blocks" disabled={blocksLoading} onClick={() => void loadBlocks()}>
              🔄
            </IconButton>
            <Button size="sm" variant="secondary" title="Refresh blocks and context" onClick={() => void loadBlocks().then(() => loadContext(true))}>
              {blocksLoading || contextLoading ? "Loading..." : "Refresh"}
            </Button>
            <IconButton title={contextShown ? "Hide context preview" : "Show context preview"} onClick={() => setContextShown((s) => !s)}>
              {contextShown ? "👁" : "🙈"}
            </IconButton>
          </div>
        </div>
        {contextShown && (
          <SystemStatePanel
            context={context}
            loading={contextLoading}
            selected={section?.type ?? null}
            onSelect={(s) => {
              setSection(s);
              if (s) setSelectedBlock(null);
            }}
          />
        )}

        <Panel title="Short-term Memory" badge={`${shortBadge} ${shortBadge === 1 ? "block" : "blocks"}`}>
          <ListControls
            total={sessionBlocks.length}
            shown={sessionCount}
            setShown={setSessionCount}
            newestFirst={newestFirst}
            setNewestFirst={setNewestFirst}
          />
          {sessionBlocks.length > 0 ? (
            <>
              <div className="flex gap-2">
                <Button size="sm" onClick={() => setDialog("anchor")}>
                  ⚓ Anchor Session
                </Button>
                <Button size="sm" variant="danger" onClick={() => setDialog("discard")}>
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
                      onClick={(e) => pick(b, "session", e)}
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
                {recentSorted.map((b, i) => (
                  <li key={i}>
                    <button type="button" className="w-full rounded px-2 py-1 text-left text-sm hover:bg-white/5" onClick={() => pickPermanent(b.block_number, "recent")}>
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
                    <button type="button" className="w-full rounded px-2 py-1 text-left text-sm hover:bg-white/5" onClick={() => pickPermanent(b.block_number, "recalled")}>
                      #{num(b.block_number)} <span className="text-tertiary">{text(b.block_type)}</span> <span className="text-xs text-tertiary">{dateText(b.timestamp)}</span>{" "}
                      <span className="text-accent-secondary">{matchPercent(num(b.relevance_score) ?? 0)}% match</span>
                    </button>
                  </li>
                ))}
              </ul>
            </Panel>
          )}
        </Panel>

        <Panel title="Long-term Memory" badge={permanentBlocks.length}>
          <div className="flex gap-2">
            <input
              className="glass-input min-w-0 flex-1 px-2 py-1 text-sm"
              placeholder="Search blocks..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <select aria-label="Block type" className="glass-input px-2 py-1 text-sm" value={typeFilter} onChange={(e) => setTypeFilter(e.target.value)}>
              <option value="all">All Types</option>
              {TYPES.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </div>
          <ListControls total={matches.length} shown={longCount} setShown={setLongCount} newestFirst={longNewestFirst} setNewestFirst={setLongNewestFirst} />
          {permanentBlocks.length === 0 ? (
            <p className="text-sm text-tertiary">No permanent blocks yet</p>
          ) : matches.length === 0 ? (
            <p className="text-sm text-tertiary">No blocks match your search</p>
          ) : (
            <ul aria-label="Permanent blocks">
              {matches.slice(0, longCount).map((b) => (
                <BlockItem key={b.block_number} block={b} active={selectedBlock?.block_number === b.block_number} onClick={() => pick(b, "permanent")} />
              ))}
            </ul>
          )}
          <ShowMore total={matches.length} shown={longCount} setShown={setLongCount} />
        </Panel>
      </div>

      <div className="min-w-0 flex-1 overflow-y-auto rounded-lg border border-glass-border p-4" aria-label="Detail">
        {section ? (
          <SectionView section={section} userId={userId} />
        ) : selectedBlock ? (
          <BlockDetail block={selectedBlock} content={shownContent ?? selectedBlock.content} wisps={[wisp]} />
        ) : (
          <div className="flex h-full flex-col items-center justify-center text-center">
            <h3 className="text-lg font-semibold text-secondary">No Block Selected</h3>
            <p className="text-sm text-tertiary">Click on a block or context section to view details</p>
          </div>
        )}
      </div>

      {dialog === "anchor" && (
        <Modal title="⚓ Anchor Session to Chain?" onClose={() => setDialog(null)}>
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
            <Button size="sm" onClick={() => void anchor()}>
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
          onSelected={() => void discardSelected()}
          onAll={() => void discardAll()}
        />
      )}
      {anchoring && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60" role="dialog" aria-label="Anchoring Blocks...">
          <div className="glass-card p-6 text-center">
            <div className="text-lg font-semibold">Anchoring Blocks...</div>
            <p className="text-sm text-secondary">Converting session blocks to permanent blockchain entries.</p>
          </div>
        </div>
      )}
    </div>
  );
}

/** The screen reports its failures as the engine's alert; an engine without one gets a log line. */
function alertUser(message: string) {
  if (typeof window.alert === "function") window.alert(message);
  else console.error(message);
}

function safeJson(v: unknown): string {
  try {
    return JSON.stringify(v) ?? "";
  } catch {
    return "";
  }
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
    <Modal title="⚠️ Discard Session Blocks?" onClose={onCancel}>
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

function Modal({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60" role="dialog" aria-modal="true" aria-label={title}>
      <div className="glass-card flex w-[28rem] flex-col gap-3 p-6">
        <h3 className="text-lg font-semibold text-primary">{title}</h3>
        {children}
      </div>
    </div>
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

function Avatar({ wisp, userId, dataDir }: { wisp: Wisp; userId: string | null; dataDir: string | null }) {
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
