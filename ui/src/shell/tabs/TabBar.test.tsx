import { act, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { TabBar } from "./TabBar";
import { TABS, type BarTabId } from "./tabIds";
import { TAB_START, useTabStore } from "./tabStore";

beforeEach(() => useTabStore.setState(TAB_START()));

const tab = (label: string) => within(screen.getByRole("navigation", { name: "Tabs" })).getByRole("button", { name: label });
const origin = (el: HTMLElement) => [...el.classList].find((c) => c.startsWith("origin-")) ?? "centre";

describe("tab labels fit the bar", () => {
  // The bar cannot be measured here; what keeps a grown label inside it can. The current label
  // grows by a tenth: from its centre the first or last one reached past the bar's end, and the
  // bar showed a scrollbar (Settings current in a 1,400 px window).
  it.each<[BarTabId, string]>([
    ["wisps", "origin-left"],
    ["dashboard", "centre"],
    ["relationships", "centre"],
    ["economy", "centre"],
    ["settings", "origin-right"],
  ])("current %s grows from its %s, inside the bar", (id, from) => {
    render(<TabBar />);
    act(() => useTabStore.getState().setCurrentTab(id));
    const label = TABS.find((t) => t.id === id)!.label;
    expect(tab(label).className).toContain("scale-110");
    expect(origin(tab(label))).toBe(from);
  });
});
