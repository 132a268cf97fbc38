import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { BlockBrowser, type BlocksChainState } from "./BlockBrowser";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const ADA = { wisp_id: "a1b2c3d4", name: "Ada", favorite_color: "#00ff88" } as Wisp;
const BO = { wisp_id: "b1b2c3d4", name: "Bo" } as Wisp;
const session = (n: number) => ({ block_number: n, block_type: "MESSAGE", timestamp: 1700000000 + n, content: { user_message: `m${n}` } });
const permanent = (n: number, type = "MESSAGE") => ({ block_number: n, block_type: type, timestamp: 1700000000, content: { user_message: `p${n}` } });

const chain = (preview: unknown = null): BlocksChainState => ({
  cacheVersion: 0,
  getChainState: () => preview as never,
  loadChainState: async () => preview as never,
  isLoading: () => false,
});

let alerts: string[] = [];
beforeEach(() => {
  shell.reset();
  fakeSession();
  alerts = [];
  window.alert = (m?: unknown) => void alerts.push(String(m));
});

async function open(blocks: { session_blocks?: unknown; permanent_blocks?: unknown }, preview: unknown = null) {
  shell.answer("get_wisp_blocks", { success: true, ...blocks });
  render(<BlockBrowser selected={[ADA]} isActive chainState={chain(preview)} onWispsChange={async () => {}} />);
  await screen.findByText(/Short-term Memory/);
  await act(async () => {});
}

const openPanel = (name: string) => fireEvent.click(within(screen.getByRole("region", { name })).getAllByRole("button")[0]);
const block = (n: number) => screen.getByRole("button", { name: new RegExp(`^Block #${n}\\b`) });

describe("BlockBrowser", () => {
  it("asks for exactly one wisp and sends nothing otherwise", () => {
    const { rerender } = render(<BlockBrowser selected={[]} isActive chainState={chain()} onWispsChange={async () => {}} />);
    expect(screen.getByText("Select a single wisp from the roster to view its memory blocks")).toBeTruthy();
    rerender(<BlockBrowser selected={[ADA, BO]} isActive chainState={chain()} onWispsChange={async () => {}} />);
    expect(screen.getByText("Multiple Wisps Selected")).toBeTruthy();
    expect(shell.calls("get_wisp_blocks")).toEqual([]);
  });

  it("Discard Selected deletes exactly the picked session blocks, lowest number first", async () => {
    await open({ session_blocks: [1, 2, 3, 4, 5, 6].map((n) => session(-n)), permanent_blocks: [permanent(0, "GENESIS")] });
    shell.answer("delete_session_block", { success: true });
    shell.answer("discard_session", { success: true });
    openPanel("Short-term Memory");
    openPanel("Current Session");
    fireEvent.click(block(-1));
    fireEvent.click(block(-3), { ctrlKey: true });
    fireEvent.click(block(-5), { ctrlKey: true });
    fireEvent.click(screen.getByText("🗑️ Discard"));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("3 blocks selected");
    expect(dialog.textContent).toContain("#-1, #-3, #-5");
    await act(async () => fireEvent.click(within(dialog).getByText("Discard 3 Selected")));
    expect(shell.calls("delete_session_block").map((c) => c.blockNumber)).toEqual([-5, -3, -1]);
    expect(shell.calls("delete_session_block")[0]).toMatchObject({ userId: "alice", wispId: ADA.wisp_id, password: "pw", timestamp: 1700000000 - 5 });
    expect(shell.calls("discard_session")).toEqual([]);
    expect(shell.calls("get_wisp_blocks").length).toBe(2);
  });

  it("a shift-click selects the range; the first failed delete stops the rest", async () => {
    await open({ session_blocks: [1, 2, 3, 4, 5, 6, 7].map((n) => session(-n)) });
    shell.answer("delete_session_block", ({ blockNumber }: { blockNumber?: unknown }) => {
      if (blockNumber === -5) throw "Session block not found";
      return { success: true };
    });
    openPanel("Short-term Memory");
    openPanel("Current Session");
    fireEvent.click(block(-2));
    fireEvent.click(block(-6), { shiftKey: true });
    fireEvent.click(screen.getByText("🗑️ Discard"));
    expect(screen.getByRole("dialog").textContent).toContain("5 blocks selected");
    await act(async () => fireEvent.click(screen.getByText("Discard 5 Selected")));
    expect(shell.calls("delete_session_block").map((c) => c.blockNumber)).toEqual([-6, -5]);
    expect(alerts).toEqual(["Failed to discard block(s): Session block not found"]);
    expect(shell.calls("get_wisp_blocks").length).toBe(1);
  });

  it("with a permanent block picked only Discard All is offered", async () => {
    await open({ session_blocks: [session(-1)], permanent_blocks: [permanent(3)] });
    openPanel("Long-term Memory");
    fireEvent.click(block(3));
    openPanel("Short-term Memory");
    fireEvent.click(screen.getByText("🗑️ Discard"));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Are you sure you want to discard all 1 session blocks?");
    expect(within(dialog).queryByText(/Selected$/)).toBeNull();
  });

  it("an anchor the backend refuses is shown as a failure, and a good one reloads", async () => {
    await open({ session_blocks: [session(-1), session(-2)] });
    shell.answer("anchor_session", { success: false, error: "No session blocks to anchor" });
    openPanel("Short-term Memory");
    fireEvent.click(screen.getByText("⚓ Anchor Session"));
    expect(screen.getByRole("dialog").textContent).toContain("This will permanently commit 2 session blocks to Ada's memory chain.");
    await act(async () => fireEvent.click(screen.getByText("⚓ Anchor to Chain")));
    expect(alerts).toEqual(["Failed to anchor session: No session blocks to anchor"]);
    expect(shell.calls("get_wisp_blocks").length).toBe(1);

    shell.answer("anchor_session", { success: true });
    shell.answer("get_wisp_blocks", { success: true, session_blocks: [], permanent_blocks: [permanent(1), permanent(2)] });
    fireEvent.click(screen.getByText("⚓ Anchor Session"));
    await act(async () => fireEvent.click(screen.getByText("⚓ Anchor to Chain")));
    expect(alerts.length).toBe(1);
    expect(screen.getByText("No session blocks - start a conversation to create short-term memories")).toBeTruthy();
  });

  it("anchoring and discarding name the whole session when only its newest page was loaded", async () => {
    await open({ session_blocks: [session(-1), session(-2)], total_session_blocks: 250 } as never);
    expect(within(screen.getByRole("region", { name: "Short-term Memory" })).getAllByText("250 blocks")).toHaveLength(1);
    openPanel("Short-term Memory");
    fireEvent.click(screen.getByText("⚓ Anchor Session"));
    expect(screen.getByRole("dialog").textContent).toContain("This will permanently commit 250 session blocks to Ada's memory chain.");
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.click(screen.getByText("🗑️ Discard"));
    expect(screen.getByRole("dialog").textContent).toContain("Are you sure you want to discard all 250 session blocks?");
  });

  it("searches and filters the long-term list and pages through many blocks", async () => {
    const many = Array.from({ length: 25 }, (_, i) => permanent(i + 1, i % 5 === 0 ? "SUMMARY" : "MESSAGE"));
    await open({ permanent_blocks: many });
    openPanel("Long-term Memory");
    const list = () => within(screen.getByRole("list", { name: "Permanent blocks" })).getAllByRole("button");
    expect(list().length).toBe(10);
    expect(list()[0].textContent).toContain("Block #25");
    fireEvent.click(screen.getByText("Show More (15 remaining)"));
    expect(list().length).toBe(20);
    fireEvent.change(screen.getByLabelText("Block type"), { target: { value: "SUMMARY" } });
    expect(list().map((b) => b.textContent?.match(/#(\d+)/)?.[1])).toEqual(["21", "16", "11", "6", "1"]);
    fireEvent.change(screen.getByPlaceholderText("Search blocks..."), { target: { value: "P16" } });
    expect(list().length).toBe(1);
    fireEvent.change(screen.getByPlaceholderText("Search blocks..."), { target: { value: "nothing like it" } });
    expect(screen.getByText("No blocks match your search")).toBeTruthy();
  });

  it("a block of broken shape is left out and a failed load keeps the lists", async () => {
    await open({ session_blocks: [session(-1), { block_number: "x" }, null], permanent_blocks: "not a list" });
    openPanel("Short-term Memory");
    openPanel("Current Session");
    expect(within(screen.getByRole("list", { name: "Session blocks" })).getAllByRole("button").length).toBe(1);
    shell.answer("get_wisp_blocks", { success: false, error: "Wrong password" });
    await act(async () => fireEvent.click(screen.getByTitle("Refresh blocks")));
    expect(alerts).toEqual(["Failed to load blocks: Wrong password"]);
    expect(block(-1)).toBeTruthy();
  });

  it("the system state panel shows its sections and opens one", async () => {
    const preview = {
      active_context: { genesis_identity: { name: "Ada", wisp_id: "a1b2c3d4" }, stats: { total_anchors: 1 }, chain: { total_blocks: 4 }, wallet: { balance_sats: 5000 } },
      short_term_memory: { estimated_tokens: 1530, max_context_window: 200000, session: { count: 2, blocks: [] }, semantic_recalls: { count: 0, blocks: [] }, recent_permanent: { count: 1, blocks: [] } },
    };
    await open({}, preview);
    expect(screen.getByTitle("0.8% of 200K context window").textContent).toBe("~1.5K tokens");
    fireEvent.click(screen.getByText(/System State/));
    expect(screen.getByText("1 anchor")).toBeTruthy();
    expect(screen.getByText("5000 sats")).toBeTruthy();
    expect(screen.getByText("4 blocks")).toBeTruthy();
    expect(screen.getByRole("button", { name: /Mood/ }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: /Identity/ }));
    expect(screen.getByLabelText("Section detail").textContent).toContain("Sovereign AI Entity");
    fireEvent.click(screen.getByRole("button", { name: /Identity/ }));
    expect(screen.getByText("No Block Selected")).toBeTruthy();
  });
});
