import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useChatMessageStore } from "./messageStore";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { TAB_START, useTabStore } from "../shell/tabs/tabStore";
import { ChatPanel } from "./ChatPanel";
import { provideRecognizer } from "../shell/os/speech";
import { FakeRecognizer } from "../test/fakeRecognizer";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const wisp = (wisp_id: string, name: string) => ({ wisp_id, name, ai_model: "gpt-5" }) as Wisp;
const ROSTER = [wisp("w1", "Nova"), wisp("w2", "Echo"), wisp("w3", "Sol")];

const messages = (wispId: string) => useChatMessageStore.getState().getMessages(wispId);
const recallButton = () => screen.queryByRole("button", { name: /Recall Last|Loading\.\.\./ });

/** Renders the Chat panel with `selectedIds` selected in the Chat tab. */
function renderChat(selectedIds: string[]) {
  useTabStore.setState({ ...TAB_START(), currentTab: "dashboard", selectionByTab: { ...TAB_START().selectionByTab, dashboard: selectedIds } });
  const selected = ROSTER.filter((w) => selectedIds.includes(w.wisp_id));
  return render(
    <ChatPanel
      roster={ROSTER}
      selected={selected}
      onModelChange={() => {}}
      modelIndicator={(w) => <span>model of {w.name}</span>}
      networkConversation={({ connections }) => <p>{connections.map((c) => c.name).join(", ")} over the network</p>}
    />,
  );
}

let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  shell.reset();
  fakeSession();
  useChatMessageStore.getState().clearAll();
  error = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("Recall Last", () => {
  it.each([
    { when: "one wisp with an empty conversation, local mode", selected: ["w1"], history: false, p2p: false, offered: true },
    { when: "no wisp selected", selected: [], history: false, p2p: false, offered: false },
    { when: "two wisps selected", selected: ["w1", "w2"], history: false, p2p: false, offered: false },
    { when: "a conversation that has messages", selected: ["w1"], history: true, p2p: false, offered: false },
    { when: "P2P mode", selected: ["w1"], history: false, p2p: true, offered: false },
  ])("offered: $offered with $when", ({ selected, history, p2p, offered }) => {
    shell.answer("get_connections", { success: true, connections: [] });
    if (history) useChatMessageStore.getState().addMessage("w1", { id: "1", sender: "user", content: "hi", timestamp: new Date() });
    renderChat(selected);
    if (p2p) fireEvent.click(screen.getByRole("button", { name: "P2P Network" }));
    expect(recallButton() !== null).toBe(offered);
  });

  it.each([
    { kind: "a summary block", block_type: "SUMMARY", content: "📋 *Last session summary:*\n\nWe talked about tides." },
    { kind: "a message", block_type: "MESSAGE", content: "We talked about tides." },
  ])("recalls $kind as a message from the wisp", async ({ block_type, content }) => {
    const answer = deferred();
    shell.answer("recall_last_context", () => answer.promise);
    renderChat(["w2"]);
    fireEvent.click(recallButton()!);
    expect(recallButton()!.textContent).toBe("Loading...");
    expect((recallButton() as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer.resolve({ success: true, content: "We talked about tides.", block_type, timestamp: "2025-03-01T10:00:00Z" }));
    expect(shell.calls("recall_last_context")).toEqual([{ userId: "alice", wispId: "w2", password: "pw" }]);
    expect(messages("w2")).toEqual([
      { id: expect.stringMatching(/^recalled-\d+$/), sender: "wisp", wispName: "Echo", content, timestamp: new Date("2025-03-01T10:00:00Z") },
    ]);
    // The conversation is no longer empty.
    expect(recallButton()).toBeNull();
  });

  it.each([
    ["no content", () => shell.answer("recall_last_context", { success: true, content: "" }), "Nothing to recall yet"],
    ["a refusal", () => shell.answer("recall_last_context", { success: false, content: "x" }), "Nothing to recall yet"],
    ["a failed call", () => shell.fail("recall_last_context", "no blocks"), "Could not recall the last context"],
  ])("adds nothing on %s, says so, and offers the button again", async (_, answer, said) => {
    answer();
    renderChat(["w1"]);
    await act(async () => fireEvent.click(recallButton()!));
    expect(messages("w1")).toEqual([]);
    expect(screen.getByRole("status").textContent).toBe(said);
    expect(recallButton()!.textContent).toBe("Recall Last");
  });

  it("a failed call is logged", async () => {
    shell.fail("recall_last_context", "no blocks");
    renderChat(["w1"]);
    await act(async () => fireEvent.click(recallButton()!));
    expect(error).toHaveBeenCalledWith("Failed to recall last context:", "no blocks");
  });

  it.each([
    ["seconds", 1_740_823_200],
    ["milliseconds", 1_740_823_200_000],
    ["text", "2025-03-01T10:00:00Z"],
  ])("a block time in %s shows as that time", async (_, timestamp) => {
    shell.answer("recall_last_context", { success: true, content: "x", timestamp });
    renderChat(["w1"]);
    await act(async () => fireEvent.click(recallButton()!));
    expect(messages("w1")[0].timestamp).toEqual(new Date("2025-03-01T10:00:00Z"));
  });

  it("an answer without a usable time is stamped now", async () => {
    shell.answer("recall_last_context", { success: true, content: "x", timestamp: "not a time" });
    renderChat(["w1"]);
    await act(async () => fireEvent.click(recallButton()!));
    expect(Number.isNaN(messages("w1")[0].timestamp.getTime())).toBe(false);
  });
});

describe("P2P connections", () => {
  it.each([
    { when: "nothing is selected: the first wisp's", selected: [], asked: "w1" },
    { when: "wisps are selected: the first selected in roster order", selected: ["w3", "w2"], asked: "w2" },
  ])("$when", async ({ selected, asked }) => {
    shell.answer("get_connections", { success: true, connections: [{ commitment: "c", name: "Far", accepted_at: "t" }] });
    renderChat(selected);
    expect(shell.calls("get_connections")).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "P2P Network" })));
    expect(shell.calls("get_connections")).toEqual([{ userId: "alice", wispId: asked }]);
    expect(screen.getByText("Far over the network")).toBeTruthy();
  });

  it("are read again when the Chat selection changes, and a failure is logged", async () => {
    shell.fail("get_connections", "hub offline");
    renderChat(["w1"]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "P2P Network" })));
    await act(async () => useTabStore.getState().toggleSelection("w2", true));
    expect(shell.calls("get_connections")).toHaveLength(2);
    expect(error).toHaveBeenCalledWith("Failed to fetch connections:", "hub offline");
  });

  it("the local views stay mounted, hidden, in P2P mode", async () => {
    shell.answer("get_connections", { success: false });
    renderChat(["w1"]);
    const single = screen.getByText("Start a conversation with Nova");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "P2P Network" })));
    expect(single.isConnected).toBe(true);
    expect(single.closest("[aria-hidden='true']")).not.toBeNull();
  });
});

describe("the wake phrase", () => {
  it("brings the single chat forward from P2P mode", () => {
    const heard: FakeRecognizer[] = [];
    provideRecognizer(() => {
      const r = new FakeRecognizer();
      heard.push(r);
      return r;
    });
    vi.spyOn(console, "log").mockImplementation(() => {});
    try {
      shell.answer("get_connections", { success: true, connections: [] });
      renderChat([]);
      fireEvent.click(screen.getByRole("button", { name: "P2P Network" }));
      act(() => heard.find((r) => r.running)!.say("hey sol", false));
      expect(screen.getByRole("button", { name: "Local" }).getAttribute("aria-pressed")).toBe("true");
      expect(useTabStore.getState().selectionByTab.dashboard).toEqual(["w3"]);
    } finally {
      provideRecognizer(null);
    }
  });
});
