import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { GATE_START, useGateStore } from "../accounts/gate/gateStore";
import { useSessionStore } from "../accounts/session/sessionStore";
import { deferred, shell } from "../test/fakeShell";
import { useRosterStore } from "../wisps/rosterStore";
import { EXIT_IDLE, useExitStore } from "./exit/exitStore";
import { App } from "./App";

// The signed-in frame's code is loaded at sign-in; load it once here, so the time a loaded machine
// takes to prepare it is not counted against a test's wait for the frame.
beforeAll(() => import("./SignedInFrame"), 120_000);

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const CLOSE = "window-close-requested";
const wisp = (wisp_id: string, name: string) => ({ wisp_id, name, ai_model: "gpt-5", favorite_color: "" });

beforeEach(() => {
  shell.reset();
  sessionStorage.clear();
  localStorage.clear();
  useGateStore.setState(GATE_START);
  useExitStore.setState(EXIT_IDLE);
  useRosterStore.setState({ roster: [], rosterLoading: false, rosterError: null });
  useSessionStore.getState().logout();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell.answer("check_first_run", { is_first_run: false, users: ["alice"] });
  shell.answer("list_wisps", [wisp("w1", "Nova"), wisp("w2", "Echo")]);
  shell.answer("check_sessions", ({ wispId }: Record<string, unknown>) => ({ has_session: wispId === "w2" }));
  shell.answer("force_exit", null);
});
afterEach(() => vi.restoreAllMocks());

async function renderApp() {
  render(<App />);
  await waitFor(() => expect(screen.queryByText("Starting Wisps...")).toBeNull());
}

async function signInAsAlice() {
  await act(async () => useSessionStore.getState().login("alice", "/d", "pw"));
  await screen.findByText("WISPS (2 loaded)");
}

describe("exit handshake", () => {
  it("listens for 'app-exit-requested' with nobody signed in, and exits", async () => {
    await renderApp();
    await act(async () => shell.fire("app-exit-requested", null));
    expect(shell.calls("force_exit")).toHaveLength(1);
  });

  it("holds the window's close only while a user is signed in", async () => {
    await renderApp();
    expect(shell.listening(CLOSE)).toBe(0);
    await signInAsAlice();
    expect(shell.listening(CLOSE)).toBe(1);
    await act(async () => useSessionStore.getState().logout());
    expect(shell.listening(CLOSE)).toBe(0);
  });

  it("a close with an open session asks first; Anchor saves every wisp, then the app exits", async () => {
    await renderApp();
    await signInAsAlice();
    await act(async () => shell.fire(CLOSE, null));

    const dialog = screen.getByRole("dialog", { name: "Save Your Conversation?" });
    expect(dialog.textContent).toContain("You have active session blocks. Would you like to save them to permanent memory or discard them?");
    expect(dialog.textContent).toContain(
      "💾 Anchor (Save)Saves session blocks to permanent memory. Your conversation history will be encrypted and stored on the blockchain.",
    );
    expect(dialog.textContent).toContain("🗑️ DiscardDeletes all session blocks. Your conversation will be lost permanently.");
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent)).toEqual(["Anchor", "Discard", "Cancel"]);
    expect(shell.calls("force_exit")).toEqual([]);

    const anchors = deferred();
    shell.answer("anchor_session", () => anchors.promise);
    fireEvent.click(within(dialog).getByRole("button", { name: "Anchor" }));
    const buttons = within(dialog).getAllByRole("button") as HTMLButtonElement[];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ["Saving...", true],
      ["Discard", true],
      ["Cancel", true],
    ]);
    await act(async () => anchors.resolve({ success: true }));
    expect(shell.calls("anchor_session").map((a) => a.wispId)).toEqual(["w1", "w2"]);
    expect(shell.calls("force_exit")).toHaveLength(1);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("when a session was not saved, the user sees which and why, and may stay", async () => {
    shell.answer("anchor_session", ({ wispId }: Record<string, unknown>) =>
      wispId === "w2" ? Promise.reject("Failed to decrypt session") : { success: true },
    );
    await renderApp();
    await signInAsAlice();
    await act(async () => shell.fire("app-exit-requested", null));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Anchor" })));

    const dialog = screen.getByRole("dialog", { name: "Some Conversations Were Not Saved" });
    expect(within(dialog).getByRole("list", { name: "Unsaved sessions" }).textContent).toBe("Echo: Failed to decrypt session");
    expect(within(dialog).getAllByRole("button").map((b) => b.textContent)).toEqual(["Exit anyway", "Cancel"]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(shell.calls("force_exit")).toEqual([]);
    expect(screen.getByText("WISPS (2 loaded)")).toBeTruthy();
  });
});
