/** The tabs of the bar, in its order. The ids key every per-tab value; they are not the labels. */
export const TABS = [
  { id: "wisps", label: "Dashboard" },
  { id: "dashboard", label: "Chat" },
  { id: "blocks", label: "Blocks" },
  { id: "relationships", label: "Relationships" },
  { id: "skills", label: "Skills" },
  { id: "games", label: "Games" },
  { id: "economy", label: "Wallets" },
  { id: "settings", label: "Settings" },
] as const;

export type BarTabId = (typeof TABS)[number]["id"];

/** "connections" keeps a selection of its own but has no button in the bar. */
export type TabId = BarTabId | "connections";

export const ALL_TAB_IDS: readonly TabId[] = [...TABS.map((t) => t.id), "connections"];

/** The only tabs where a selection may hold more than one wisp. */
export const isMultiSelectTab = (tab: TabId) => tab === "dashboard" || tab === "games";
