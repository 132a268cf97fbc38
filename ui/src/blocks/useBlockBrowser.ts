import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { errorText } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import { emit } from "../shell/native";
import { session } from "../shell/ports";
import { useBlocksApi } from "./api";
import type { BlockRecord } from "./BlockDetail";
import { isObj, list, num, obj } from "./format";
import { sectionRows, type ContextPreview, type SelectedSection } from "./SystemStatePanel";

/** What the screen needs of the page's chain-state cache. */
export interface BlocksChainState {
  cacheVersion: number;
  getChainState(wispId: string): ContextPreview | null;
  loadChainState(wispId: string, force?: boolean): Promise<ContextPreview | null>;
  isLoading(wispId: string): boolean;
}

export type Origin = "session" | "recent" | "recalled" | "permanent";
export const PAGE = 10;

function asBlocks(v: unknown): BlockRecord[] {
  return list(v).filter((b): b is BlockRecord => isObj(b) && typeof b.block_number === "number" && typeof b.block_type === "string");
}

export interface BlockBrowserEngineProps {
  wisp: Wisp;
  isActive: boolean;
  chainState: BlocksChainState;
  onWispsChange: () => Promise<void>;
}

/**
 * The engine of one wisp's blocks: its session and permanent lists with their paging, order and
 * search, the context preview, what is picked (one block, several, a range, a section), and the
 * anchoring and discarding of the session. The views only draw what it holds.
 */
export function useBlockBrowser({ wisp, isActive, chainState, onWispsChange }: BlockBrowserEngineProps) {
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
  const userId = session.use((s) => s.userId);
  const api = useBlocksApi();
  const current = useRef(wispId);
  current.current = wispId;

  const loadBlocks = useCallback(async () => {
    if (!userId) return;
    const forWisp = wispId;
    setBlocksLoading(true);
    try {
      const answer = await api.wispBlocks(forWisp);
      if (current.current !== forWisp) return; // the user moved on to another wisp
      if (answer?.success === true) {
        const inSession = asBlocks(answer.session_blocks);
        setSessionBlocks(inSession);
        setSessionTotal(Math.max(inSession.length, num(answer.total_session_blocks) ?? 0));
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
  }, [api, userId, wispId]);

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
      const answer = await api.anchorSession(wispId);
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
      const answer = await api.discardSession(wispId);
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
      for (const b of chosen) {
        const answer = await api.deleteSessionBlock(wispId, b.block_number, typeof b.timestamp === "number" && Number.isInteger(b.timestamp) ? b.timestamp : undefined);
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

  const selectedSession = sessionSelection();


  return {
    sessionBlocks,
    sessionTotal,
    permanentBlocks,
    selectedBlock,
    shownContent,
    multi,
    section,
    setSection,
    context,
    contextLoading,
    blocksLoading,
    contextShown,
    toggleContext: () => setContextShown((s) => !s),
    newestFirst,
    setNewestFirst,
    longNewestFirst,
    setLongNewestFirst,
    sessionCount,
    setSessionCount,
    longCount,
    setLongCount,
    search,
    setSearch,
    typeFilter,
    setTypeFilter,
    dialog,
    setDialog,
    anchoring,
    stm,
    recent,
    recalled,
    shortBadge,
    sortedSession,
    matches,
    recentSorted,
    selectedSession,
    pick,
    pickPermanent,
    pickSection: (s: SelectedSection | null) => {
      setSection(s);
      if (s) setSelectedBlock(null);
    },
    refreshBlocks: () => void loadBlocks(),
    refreshAll: () => void loadBlocks().then(() => loadContext(true)),
    anchor: () => void anchor(),
    discardAll: () => void discardAll(),
    discardSelected: () => void discardSelected(),
  };
}

export type BlockBrowserEngine = ReturnType<typeof useBlockBrowser>;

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
