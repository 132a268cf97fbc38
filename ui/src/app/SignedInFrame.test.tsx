import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useSessionStore } from "../accounts/session/sessionStore";
import { useChatMessageStore } from "../chat/messageStore";
import type { Wisp } from "../shared/records";
import { shell } from "../test/fakeShell";
import { useRosterStore } from "../wisps/rosterStore";
import { TABS, type TabId } from "../shell/tabs/tabIds";
import { TAB_START, useTabStore } from "../shell/tabs/tabStore";
import { useAvatarVersions } from "../shell/wispAvatar";
import { SignedInFrame } from "./SignedInFrame";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The wizard's own steps have their tests; here it only reports a wisp made.
vi.mock("../wisps/create/CreateWispWizard", () => ({
  CreateWispWizard: ({ isOpen, onWispsChange }: { isOpen: boolean; onWispsChange: () => Promise<void> }) =>
    isOpen ? <button onClick={() => void onWispsChange()}>Wizard done</button> : null,
}));

const wisp = (wisp_id: string, name: string, extra: Partial<Wisp> = {}) =>
  ({ wisp_id, name, ai_provider: "openai", ai_model: "gpt-5", favorite_color: "#3366ff", ...extra }) as Wisp;
const ROSTER = [wisp("w1", "Nova"), wisp("w2", "Echo", { favorite_color: "" }), wisp("w3", "Sol", { home_blockchain: "bitcoincash" })];

const tabs = () => useTabStore.getState();
const rosterCard = (name: string) => within(screen.getByRole("complementary", { name: "Roster" })).getByRole("button", { name: new RegExp(name) });
const panel = (label: string) => screen.getByLabelText(`${label} panel`);

function renderFrame(roster: Wisp[] = ROSTER, tab: TabId = "wisps") {
  useRosterStore.setState({ roster });
  useTabStore.setState({ ...TAB_START(), currentTab: tab });
  return render(<SignedInFrame />);
}

beforeEach(() => {
  shell.reset();
  localStorage.clear();
  useSessionStore.getState().login("alice", "/data/alice", "pw");
  useChatMessageStore.getState().clearAll();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("tab bar", () => {
  it("shows the eight tabs in order; a click makes one current and keeps every selection", () => {
    renderFrame();
    const bar = screen.getByRole("navigation", { name: "Tabs" });
    expect(within(bar).getAllByRole("button").map((b) => b.textContent)).toEqual(TABS.map((t) => t.label));
    act(() => tabs().setSelectionForTab("blocks", "w2"));
    fireEvent.click(within(bar).getByRole("button", { name: "Chat" }));
    expect(tabs().currentTab).toBe("dashboard");
    expect(within(bar).getByRole("button", { name: "Chat" }).getAttribute("aria-current")).toBe("page");
    expect(within(bar).getByRole("button", { name: "Dashboard" }).getAttribute("aria-current")).toBeNull();
    expect(tabs().selectionByTab.blocks).toEqual(["w2"]);
  });
});

describe("roster sidebar", () => {
  it("counts the wisps and shows each with its model's display name", () => {
    renderFrame();
    const sidebar = screen.getByRole("complementary", { name: "Roster" });
    expect(within(sidebar).getByLabelText("Number of wisps").textContent).toBe("3");
    expect(rosterCard("Nova").textContent).toContain("GPT-5");
  });

  it("shows each wisp's picture, the one its card shows, and loads it afresh once the card changed it", () => {
    renderFrame([wisp("w1", "Nova", { avatar_local_path: "/pics/nova.png" }), wisp("w2", "Echo")]);
    const picture = (name: string) => rosterCard(name).querySelector("img:not([alt='BCH'])") as HTMLImageElement | null;
    const before = picture("Nova")!.src;
    expect(decodeURIComponent(before)).toContain("/pics/nova.png");
    // Without a picture of its own, the one the backend keeps in its chain folder.
    expect(decodeURIComponent(picture("Echo")!.src)).toContain("/data/alice/users/alice/wisps/Echo_w2/chain/w2_avatar.png");
    act(() => useAvatarVersions.getState().changed("w1"));
    expect(picture("Nova")!.src).not.toBe(before);
  });

  it.each([
    { when: "while the picture loads", event: null, initial: true },
    { when: "once it has loaded", event: "load", initial: false },
    { when: "when it does not load", event: "error", initial: true },
  ])("shows the initial, never a broken picture, $when", ({ event, initial }) => {
    renderFrame([wisp("w1", "Nova", { avatar_local_path: "/pics/nova.png" })]);
    const img = rosterCard("Nova").querySelector("img:not([alt='BCH'])") as HTMLImageElement;
    if (event === "load") fireEvent.load(img);
    if (event === "error") fireEvent.error(img);
    expect(within(rosterCard("Nova")).queryByText("N") !== null).toBe(initial);
    const shown = rosterCard("Nova").querySelector("img:not([alt='BCH'])");
    expect(shown !== null && !shown.classList.contains("hidden")).toBe(!initial);
  });

  it("with no wisps says so", () => {
    renderFrame([]);
    expect(screen.getByText("No wisps yet")).toBeTruthy();
    expect(screen.getByText("Create your first wisp to get started")).toBeTruthy();
  });

  it("Ctrl, Cmd and Shift clicks select several wisps in Chat, and the strip counts them", () => {
    renderFrame(ROSTER, "dashboard");
    fireEvent.click(rosterCard("Nova"));
    expect(screen.queryByText(/wisps selected/)).toBeNull();
    fireEvent.click(rosterCard("Echo"), { ctrlKey: true });
    fireEvent.click(rosterCard("Sol"), { shiftKey: true });
    expect(screen.getByText("3 wisps selected")).toBeTruthy();
    fireEvent.click(rosterCard("Echo"), { metaKey: true });
    expect(tabs().selectionByTab.dashboard).toEqual(["w1", "w3"]);
    expect(rosterCard("Echo").getAttribute("aria-pressed")).toBe("false");
    expect(rosterCard("Sol").getAttribute("aria-pressed")).toBe("true");
  });

  it("in a single-selection tab a Ctrl click replaces the selection and no strip shows", () => {
    renderFrame(ROSTER, "skills");
    fireEvent.click(rosterCard("Nova"));
    fireEvent.click(rosterCard("Echo"), { ctrlKey: true });
    expect(tabs().selectionByTab.skills).toEqual(["w2"]);
    expect(screen.queryByText(/wisps selected/)).toBeNull();
  });

  it("a selected card takes the wisp's colour, #00ff88 without one", () => {
    renderFrame(ROSTER, "blocks");
    fireEvent.click(rosterCard("Echo"));
    expect(rosterCard("Echo").style.borderLeft).toBe("4px solid #00ff88");
    expect(rosterCard("Echo").style.backgroundColor).toBe("rgba(0, 255, 136, 0.05)");
    expect(rosterCard("Nova").style.borderLeft).toBe("");
  });

  it.each<[TabId, boolean]>([
    ["dashboard", true],
    ["games", false],
  ])("the active card glows only while Chat shows (%s: %s)", (tab, glows) => {
    useRosterStore.setState({ roster: ROSTER });
    useTabStore.setState({ ...TAB_START(), currentTab: tab });
    act(() => tabs().setSelectionForTab(tab, "w1"));
    render(<SignedInFrame />);
    expect(rosterCard("Nova").className.includes("animate-wisp-glow")).toBe(glows);
    expect(rosterCard("Nova").getAttribute("aria-pressed")).toBe("true");
  });

  it("marks a Bitcoin Cash wisp", () => {
    renderFrame();
    expect(within(rosterCard("Sol")).getByAltText("BCH").getAttribute("title")).toBe("Bitcoin Cash");
    expect(within(rosterCard("Nova")).queryByAltText("BCH")).toBeNull();
  });
});

describe("main panels", () => {
  it("a panel is built when its tab is first opened (Chat at once) and stays mounted with its state after", () => {
    renderFrame();
    const chat = panel("Chat");
    expect(TABS.map((t) => panel(t.label).getAttribute("aria-hidden"))).toEqual([null, "true", "true", "true", "true", "true", "true", "true"]);
    expect(chat.className).toContain("pointer-events-none");
    // The first screen and Chat (whose wake listener must hear its phrase from any tab) are built;
    // any other tab nobody opened holds nothing yet.
    expect(panel("Dashboard").childElementCount).toBeGreaterThan(0);
    expect(chat.childElementCount).toBeGreaterThan(0);
    const unopened = TABS.filter((t) => t.id !== "wisps" && t.id !== "dashboard");
    expect(unopened.map((t) => panel(t.label).childElementCount)).toEqual(unopened.map(() => 0));
    act(() => tabs().setCurrentTab("dashboard"));
    fireEvent.click(rosterCard("Nova"));
    const conversation = screen.getByText("Start a conversation with Nova");
    act(() => tabs().setCurrentTab("blocks"));
    expect(panel("Blocks").childElementCount).toBeGreaterThan(0);
    expect(chat.getAttribute("aria-hidden")).toBe("true");
    expect(conversation.isConnected).toBe(true);
    act(() => tabs().setCurrentTab("dashboard"));
    expect(panel("Chat")).toBe(chat);
    expect(screen.getByText("Start a conversation with Nova")).toBe(conversation);
    expect(chat.getAttribute("aria-hidden")).toBeNull();
    expect(chat.className).not.toContain("pointer-events-none");
  });

  it("the silent update check runs at sign-in, before Settings is first opened, whose card then shows what it found", async () => {
    shell.answer("is_heavy_bundle", false);
    shell.answer("plugin:app|version", "1.0.0");
    shell.answer("plugin:updater|check", { rid: 1, currentVersion: "1.0.0", version: "1.1.0" });
    renderFrame();
    await act(async () => {});
    expect(panel("Settings").childElementCount).toBe(0);
    expect(shell.calls("plugin:updater|check")).toHaveLength(1);
    act(() => tabs().setCurrentTab("settings"));
    fireEvent.click(screen.getByRole("button", { name: /Software Updates/ }));
    expect(screen.getByText("Version 1.1.0 is ready to install")).toBeTruthy();
    expect(shell.calls("plugin:updater|check")).toHaveLength(1);
  });

  it("the Settings tab's reads are made at sign-in, and its cards take those answers when it is first opened", async () => {
    const reads = ["get_configured_api_keys", "get_block_preferences", "get_google_tts_path", "get_decision_config", "get_memory_config", "check_gpu_acceleration"] as const;
    shell.answer("get_google_tts_path", { path: "/keys/google.json" });
    renderFrame();
    await act(async () => {});
    expect(panel("Settings").childElementCount).toBe(0);
    // (The Dashboard reads the keys and the block preferences for itself as well.)
    const atSignIn = reads.map((r) => shell.calls(r).length);
    expect(atSignIn.every((n) => n >= 1)).toBe(true);
    act(() => tabs().setCurrentTab("settings"));
    fireEvent.click(screen.getByRole("button", { name: /Google Cloud TTS/ }));
    expect(await screen.findByDisplayValue("/keys/google.json")).toBeTruthy();
    expect(reads.map((r) => shell.calls(r).length)).toEqual(atSignIn);
  });

  it("a second wisp selected in Chat shows the group view and keeps the single one mounted", () => {
    renderFrame(ROSTER, "dashboard");
    fireEvent.click(rosterCard("Nova"));
    const single = screen.getByText("Start a conversation with Nova").closest("[class*='absolute']")!;
    fireEvent.click(rosterCard("Echo"), { ctrlKey: true });
    expect(screen.getByText("Start a conversation with Nova & Echo")).toBeTruthy();
    expect(single.isConnected).toBe(true);
    expect(single.getAttribute("aria-hidden")).toBe("true");
  });

  it("the relationships view keeps its tab's wisp while other tabs are current", async () => {
    shell.answer("get_wisp_relationships", { success: true, relationships: [] });
    renderFrame(ROSTER, "relationships");
    fireEvent.click(rosterCard("Nova"));
    await act(async () => {});
    const asked = shell.calls("get_wisp_relationships").length;
    for (const tab of ["dashboard", "settings", "relationships"] as const) {
      act(() => tabs().setCurrentTab(tab));
      await act(async () => {});
    }
    expect(within(panel("Relationships")).queryByText("Select a Wisp")).toBeNull();
    expect(shell.calls("get_wisp_relationships")).toHaveLength(asked);
  });

  it("views get a tab's selection in roster order", () => {
    renderFrame(ROSTER, "dashboard");
    fireEvent.click(rosterCard("Sol"));
    fireEvent.click(rosterCard("Nova"), { ctrlKey: true });
    expect(screen.getByText("Start a conversation with Nova & Sol")).toBeTruthy();
  });
});

describe("roster changes", () => {
  it("a wisp made in the wizard joins the roster in place, without the loading screen that would unmount the frame", async () => {
    renderFrame(ROSTER, "wisps");
    shell.answer("list_wisps", [...ROSTER, wisp("w4", "Vega")]);
    const loading: boolean[] = [];
    const stop = useRosterStore.subscribe((s) => loading.push(s.rosterLoading));
    fireEvent.click(screen.getByRole("button", { name: "+ New Wisp" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Wizard done" })));
    stop();
    expect(useRosterStore.getState().roster.map((w) => w.name)).toEqual(["Nova", "Echo", "Sol", "Vega"]);
    expect(loading).not.toContain(true);
  });

  it("a card's block count follows the chat: coming back to the Dashboard reads the roster once, in place", async () => {
    renderFrame([wisp("w1", "Nova", { memory_blocks_count: 1 })], "wisps");
    const blocksLine = () => within(panel("Dashboard")).getByText("Blocks:").parentElement!.textContent;
    expect(blocksLine()).toBe("Blocks:1");
    // A turn in Chat closes its memory blocks in the backend; the roster the frame holds knows nothing of it.
    shell.answer("list_wisps", [wisp("w1", "Nova", { memory_blocks_count: 8 })]);
    const bar = screen.getByRole("navigation", { name: "Tabs" });
    fireEvent.click(within(bar).getByRole("button", { name: "Chat" }));
    fireEvent.click(within(bar).getByRole("button", { name: "Blocks" }));
    expect(shell.calls("list_wisps")).toEqual([]);
    const loading: boolean[] = [];
    const stop = useRosterStore.subscribe((s) => loading.push(s.rosterLoading));
    fireEvent.click(within(bar).getByRole("button", { name: "Dashboard" }));
    await waitFor(() => expect(blocksLine()).toBe("Blocks:8"));
    stop();
    expect(shell.calls("list_wisps")).toHaveLength(1);
    expect(loading).not.toContain(true);
  });
});
