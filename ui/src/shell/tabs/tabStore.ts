import { create } from "zustand";
import { ALL_TAB_IDS, isMultiSelectTab, type TabId } from "./tabIds";

export type WispId = string;

interface TabData {
  currentTab: TabId;
  activeWispByTab: Record<TabId, WispId | null>;
  selectionByTab: Record<TabId, WispId[]>;
}

export interface TabState extends TabData {
  setCurrentTab(tab: TabId): void;
  /** The current tab's active wisp. */
  setActiveWisp(wispId: WispId | null): void;
  getSelectedWispIds(): WispId[];
  /** A click on a wisp: `additive` with Ctrl or Cmd held, `range` with Shift held. */
  toggleSelection(wispId: WispId, additive?: boolean, range?: boolean): void;
  clearSelection(): void;
  setSelectionForTab(tab: TabId, wispId: WispId): void;
  switchTabAndSelect(tab: TabId, wispId: WispId): void;
  isMultiSelectAllowed(): boolean;
}

const perTab = <T>(value: () => T) => Object.fromEntries(ALL_TAB_IDS.map((id) => [id, value()])) as Record<TabId, T>;

export const TAB_START = (): TabData => ({
  currentTab: "wisps",
  activeWispByTab: perTab(() => null),
  selectionByTab: perTab(() => []),
});

export interface TabSelection {
  selection: WispId[];
  active: WispId | null;
}

/** What a click on `wispId` makes of one tab's selection and active wisp. */
export function toggled(
  { selection, active }: TabSelection,
  wispId: WispId,
  multi: boolean,
  additive: boolean,
  range: boolean,
): TabSelection {
  const has = selection.includes(wispId);
  if (multi && additive) {
    return { selection: has ? selection.filter((id) => id !== wispId) : [...selection, wispId], active };
  }
  if (multi && range && selection.length > 0) {
    // Shift only ever adds.
    return { selection: has ? selection : [...selection, wispId], active };
  }
  const clears = multi ? has && selection.length === 1 : has;
  return clears ? { selection: [], active: null } : { selection: [wispId], active: wispId };
}

/**
 * Which tab shows and which wisps are selected in each tab. Held in memory for the life of
 * the page and kept over sign-out, so the next sign-in comes back to the same tab.
 */
export const useTabStore = create<TabState>()((set, get) => {
  const setTab = (tab: TabId, s: TabSelection) =>
    set((st) => ({
      selectionByTab: { ...st.selectionByTab, [tab]: s.selection },
      activeWispByTab: { ...st.activeWispByTab, [tab]: s.active },
    }));

  return {
    ...TAB_START(),

    setCurrentTab: (tab) => set({ currentTab: tab }),

    setActiveWisp: (wispId) => set((st) => ({ activeWispByTab: { ...st.activeWispByTab, [st.currentTab]: wispId } })),

    getSelectedWispIds: () => get().selectionByTab[get().currentTab] ?? [],

    toggleSelection(wispId, additive = false, range = false) {
      const { currentTab, selectionByTab, activeWispByTab } = get();
      const now = { selection: selectionByTab[currentTab] ?? [], active: activeWispByTab[currentTab] ?? null };
      setTab(currentTab, toggled(now, wispId, isMultiSelectTab(currentTab), additive, range));
    },

    clearSelection: () => setTab(get().currentTab, { selection: [], active: null }),

    setSelectionForTab: (tab, wispId) => setTab(tab, { selection: [wispId], active: wispId }),

    switchTabAndSelect(tab, wispId) {
      setTab(tab, { selection: [wispId], active: wispId });
      set({ currentTab: tab });
    },

    isMultiSelectAllowed: () => isMultiSelectTab(get().currentTab),
  };
});
