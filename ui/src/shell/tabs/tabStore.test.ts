import { beforeEach, describe, expect, it } from "vitest";
import type { TabId } from "./tabIds";
import { TAB_START, useTabStore } from "./tabStore";

const tabs = () => useTabStore.getState();

/** Puts `tab` in front with the given selection and active wisp. */
function start(tab: TabId, selection: string[], active: string | null = null) {
  useTabStore.setState({
    ...TAB_START(),
    currentTab: tab,
    selectionByTab: { ...TAB_START().selectionByTab, [tab]: selection },
    activeWispByTab: { ...TAB_START().activeWispByTab, [tab]: active },
  });
}

beforeEach(() => useTabStore.setState(TAB_START()));

describe("a click on a wisp", () => {
  type Click = "plain" | "ctrl" | "shift";
  const keys = (click: Click): [boolean, boolean] => [click === "ctrl", click === "shift"];

  it.each<[string, TabId, string[], string | null, string, Click, string[], string | null]>([
    // tab, selection before, active before, clicked, keys, selection after, active after
    ["single tab: a selected wisp clears", "blocks", ["a"], "a", "a", "plain", [], null],
    ["single tab: another wisp replaces", "blocks", ["a"], "a", "b", "plain", ["b"], "b"],
    ["single tab: Ctrl does not add", "skills", ["a"], "a", "b", "ctrl", ["b"], "b"],
    ["single tab: Shift does not add", "economy", ["a"], "a", "b", "shift", ["b"], "b"],
    ["single tab: Ctrl on the selected wisp clears", "wisps", ["a"], "a", "a", "ctrl", [], null],
    ["Chat: Ctrl adds, the active wisp stays", "dashboard", ["a"], "a", "b", "ctrl", ["a", "b"], "a"],
    ["Chat: Ctrl removes, the active wisp stays", "dashboard", ["a", "b"], "a", "a", "ctrl", ["b"], "a"],
    ["Chat: Ctrl on an empty selection adds without an active wisp", "dashboard", [], null, "a", "ctrl", ["a"], null],
    ["Chat: Shift on an empty selection selects just that wisp", "dashboard", [], null, "a", "shift", ["a"], "a"],
    ["Chat: Shift adds to a selection", "dashboard", ["a"], "a", "c", "shift", ["a", "c"], "a"],
    ["Chat: Shift never removes", "dashboard", ["a", "b"], "a", "b", "shift", ["a", "b"], "a"],
    ["Chat: a plain click on the only selected wisp clears", "dashboard", ["a"], "a", "a", "plain", [], null],
    ["Chat: a plain click on one of several selects it alone", "dashboard", ["a", "b"], "a", "b", "plain", ["b"], "b"],
    ["Games: Ctrl adds too", "games", ["a"], "a", "b", "ctrl", ["a", "b"], "a"],
  ])("%s", (_, tab, before, activeBefore, clicked, click, after, activeAfter) => {
    start(tab, before, activeBefore);
    tabs().toggleSelection(clicked, ...keys(click));
    expect(tabs().selectionByTab[tab]).toEqual(after);
    expect(tabs().activeWispByTab[tab]).toBe(activeAfter);
  });
});

describe("per-tab values", () => {
  it("each tab keeps its own selection; switching tabs changes none", () => {
    tabs().setCurrentTab("dashboard");
    tabs().toggleSelection("a");
    tabs().setCurrentTab("skills");
    expect(tabs().getSelectedWispIds()).toEqual([]);
    tabs().toggleSelection("b");
    tabs().setCurrentTab("dashboard");
    expect(tabs().getSelectedWispIds()).toEqual(["a"]);
    expect(tabs().selectionByTab.skills).toEqual(["b"]);
  });

  it("switchTabAndSelect makes the tab current with just that wisp, active", () => {
    start("wisps", ["x"]);
    useTabStore.setState((s) => ({ selectionByTab: { ...s.selectionByTab, dashboard: ["a", "b"] } }));
    tabs().switchTabAndSelect("dashboard", "c");
    expect(tabs()).toMatchObject({ currentTab: "dashboard" });
    expect(tabs().getSelectedWispIds()).toEqual(["c"]);
    expect(tabs().activeWispByTab.dashboard).toBe("c");
    expect(tabs().selectionByTab.wisps).toEqual(["x"]);
  });

  it("clearSelection empties the current tab only, and its active wisp", () => {
    start("games", ["a", "b"], "a");
    tabs().setSelectionForTab("connections", "z");
    tabs().clearSelection();
    expect(tabs().selectionByTab.games).toEqual([]);
    expect(tabs().activeWispByTab.games).toBeNull();
    expect(tabs().selectionByTab.connections).toEqual(["z"]);
  });

  it.each<[TabId, boolean]>([
    ["dashboard", true],
    ["games", true],
    ["wisps", false],
    ["blocks", false],
    ["skills", false],
    ["connections", false],
  ])("multi-selection in %s: %s", (tab, allowed) => {
    tabs().setCurrentTab(tab);
    expect(tabs().isMultiSelectAllowed()).toBe(allowed);
  });
});
