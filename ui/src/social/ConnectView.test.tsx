import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeRoster, fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { ConnectPanel } from "./ConnectPanel";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const ada = { wisp_id: "w1", name: "Ada", commitment: "aa", nft_category_id: "cat" } as Wisp;
const intro = { relay_id: "relay_1", from_commitment: "bb".repeat(10), from_name: "Bea", conversation_id: "", block_hash: "" };
const registry = {
  identities: {
    ["0".repeat(64)]: {
      "2024-01-01T00:00:00Z": {
        nfts: { parse: { types: { aa: { name: "Ada" }, bb: { name: "Bea", description: "friendly" }, cc: { name: "Cal" } } } },
      },
    },
  },
};

beforeEach(() => {
  shell.reset();
  fakeSession();
  fakeRoster([ada]);
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.stubGlobal("fetch", vi.fn(async () => ({ json: async () => registry })));
  shell.answer("get_connections", { success: true, connections: [{ commitment: "cc", name: "Cal", accepted_at: "2024-01-01T00:00:00Z" }] });
  shell.answer("get_online_wisps", { success: true, online: ["cc"] });
  shell.answer("get_pending_introductions", { success: true, pending: [intro] });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const show = (wisp: Wisp = ada) => render(<ConnectPanel wisp={wisp} active />);

describe("the Connect view", () => {
  it("asks for a minted wisp, and loads no introductions for one that is not", async () => {
    show({ ...ada, nft_category_id: "pending_minting" });
    expect(screen.getByText("NFT Required")).toBeTruthy();
    await waitFor(() => expect(shell.calls("get_connections")).toHaveLength(1));
    expect(shell.calls("get_pending_introductions")).toHaveLength(0);
  });

  it("lists connections with presence, and accepts an introduction after asking the wisp", async () => {
    shell.answer("evaluate_introduction", { success: true, recommendation: "accept", reasoning: "nice", response_message: "Hi Bea" });
    shell.answer("accept_introduction", { success: true, from_name: "Bea", from_commitment: intro.from_commitment });
    show();
    await waitFor(() => expect(screen.getByText("Connections (1)")).toBeTruthy());
    expect(screen.getByText("Online")).toBeTruthy();
    fireEvent.click(await screen.findByText("Pending (1)"));
    await act(async () => fireEvent.click(screen.getByText("Ask AI")));
    expect(shell.calls("evaluate_introduction")[0]).toMatchObject({ fromName: "Bea", introMessage: "Introduction request from Bea" });
    expect(screen.getByText("AI: Accept")).toBeTruthy();
    fireEvent.click(screen.getByText("Show AI analysis"));
    expect(screen.getByText('Suggested response: "Hi Bea"')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("Accept")));
    expect(shell.calls("accept_introduction")[0]).toMatchObject({ relayId: "relay_1", wispId: "w1", password: "pw" });
    expect(shell.calls("get_connections")).toHaveLength(2);
  });

  it("shows an accept's refusal, or its fallback text", async () => {
    show();
    fireEvent.click(await screen.findByText("Pending (1)"));
    for (const [answer, text] of [
      [{ success: false, error: "Hub refused the request: Introduction already accepted" }, "Hub refused the request: Introduction already accepted"],
      [{ success: false }, "Failed to accept introduction"],
    ] as const) {
      shell.answer("accept_introduction", answer);
      await act(async () => fireEvent.click(screen.getByText("Accept")));
      expect(screen.getByRole("alert").textContent).toBe(text);
    }
  });

  it("discovers the collection's other wisps and sends a composed introduction", async () => {
    shell.answer("generate_introduction", { success: true, message: "Hello Bea, I'm Ada." });
    shell.answer("send_introduction", { success: true, relay_id: "relay_2" });
    show();
    await waitFor(() => expect(screen.getByText("Connections (1)")).toBeTruthy());
    fireEvent.click(screen.getByText("Discover"));
    // Ada herself and the connection Cal are left out.
    await waitFor(() => expect(screen.getByText("1 Wisp found")).toBeTruthy());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Connect" })));
    expect(shell.calls("generate_introduction")[0]).toMatchObject({ toCommitment: "bb", toName: "Bea", toDescription: "friendly" });
    expect(screen.getByText("AI Generated")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("Send Introduction")));
    expect(shell.calls("send_introduction")[0]).toMatchObject({ toCommitment: "bb", message: "Hello Bea, I'm Ada." });
    // Pending shows what this wisp received, not what it just sent; a line says it went.
    expect(screen.getByLabelText("Pending introductions").textContent).toContain("Bea");
    expect(screen.getByRole("status").textContent).toBe("Introduction sent to Bea");
  });

  it("says why an introduction was not sent, and what a composed text lacks", async () => {
    const note = "Not written by the wisp's model: the stand-in backend answered because no model server is running";
    shell.answer("generate_introduction", { success: true, message: "Hello Bea! I'm Ada.", note });
    shell.answer("send_introduction", { success: false, error: "Hub refused the request: Already connected" });
    show();
    await waitFor(() => expect(screen.getByText("Connections (1)")).toBeTruthy());
    fireEvent.click(screen.getByText("Discover"));
    await waitFor(() => expect(screen.getByText("1 Wisp found")).toBeTruthy());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Connect" })));
    expect(screen.getByText("AI Generated")).toBeTruthy();
    expect(screen.getByText(note)).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("Send Introduction")));
    expect(screen.getByRole("alert").textContent).toBe("Hub refused the request: Already connected");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows registry names cleaned, and marks another owner's wisp that bears an own wisp's name", async () => {
    const names = { dd: "\u202eevil\u200b name", ee: "x".repeat(10_000), ff: "Ada", gg: "A\u200dda" };
    const doc = { identities: { ["0".repeat(64)]: { r1: { nfts: { parse: { types: Object.fromEntries(Object.entries(names).map(([c, name]) => [c, { name }])) } } } } } };
    vi.stubGlobal("fetch", vi.fn(async () => ({ json: async () => doc })));
    shell.answer("generate_introduction", { success: false });
    show();
    fireEvent.click(await screen.findByText("Discover"));
    await waitFor(() => expect(screen.getByText("4 Wisps found")).toBeTruthy());
    const cards = screen.getAllByRole("listitem").map((li) => li.textContent ?? "");
    expect(cards[0]).toContain("evil name");
    expect(cards[0]).not.toMatch(/[\u202e\u200b]/);
    expect(cards[1]).toContain("x".repeat(100) + "Connect");
    const marked = cards.map((c) => c.includes("Same name as one of your wisps"));
    expect(marked).toEqual([false, false, true, true]);
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Connect" })[3]));
    const dialog = screen.getByRole("dialog");
    expect(dialog.getAttribute("aria-label")).toBe("Send Introduction to Ada");
    expect(dialog.textContent).toContain("Same name as one of your wisps");
  });

  it("shows only the selected wisp's lists, and drops late answers for the wisp before", async () => {
    const bo = { ...ada, wisp_id: "w2", name: "Bo", commitment: "b0" } as Wisp;
    const late = deferred();
    shell.answer("get_pending_introductions", (args: Record<string, unknown>) => (args.wispId === "w1" ? late.promise : { success: true, pending: [] }));
    shell.answer("get_connections", (args: Record<string, unknown>) => ({
      success: true,
      connections: args.wispId === "w1" ? [{ commitment: "cc", name: "Cal", accepted_at: "2024-01-01T00:00:00Z" }] : [],
    }));
    shell.answer("accept_introduction", { success: false, error: "refused" });
    const view = show();
    await waitFor(() => expect(screen.getByText("Connections (1)")).toBeTruthy());
    fireEvent.click(screen.getByText("Pending (0)"));
    view.rerender(<ConnectPanel wisp={bo} active />);
    await waitFor(() => expect(shell.calls("get_connections").some((a) => a.wispId === "w2")).toBe(true));
    await act(async () => late.resolve({ success: true, pending: [intro] }));
    expect(screen.getByText("Connections (0)")).toBeTruthy();
    expect(screen.getByText("Pending (0)")).toBeTruthy();
    expect(screen.getByText("No connections yet")).toBeTruthy();
    expect(screen.queryByText("Accept")).toBeNull();
  });

  it("polls no more while a poll is still out", async () => {
    vi.useFakeTimers();
    try {
      const stuck = deferred();
      shell.answer("get_online_wisps", () => stuck.promise);
      show();
      await act(async () => vi.advanceTimersByTimeAsync(95_000));
      expect(shell.calls("get_online_wisps")).toHaveLength(1);
      expect(shell.calls("get_pending_introductions").length).toBeGreaterThan(2);
      await act(async () => stuck.resolve({ success: true, online: [] }));
      await act(async () => vi.advanceTimersByTimeAsync(30_000));
      expect(shell.calls("get_online_wisps")).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
