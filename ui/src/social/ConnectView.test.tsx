import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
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
    // Pending shows what this wisp received, not what it just sent.
    expect(screen.getByLabelText("Pending introductions").textContent).toContain("Bea");
  });
});
