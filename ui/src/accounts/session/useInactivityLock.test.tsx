import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSessionStore } from "./sessionStore";
import { useInactivityLock } from "./useInactivityLock";

vi.mock("../../shell/native", () => ({ invoke: vi.fn() }));

const MINUTE = 60_000;

function Timer() {
  useInactivityLock();
  return null;
}

const store = () => useSessionStore.getState();
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

function start({ signedIn = true, enabled = true, minutes = 5 } = {}) {
  store().logout();
  store().setAutoLockSettings(enabled, minutes);
  if (signedIn) store().login("alice", "/d", "pw");
  render(<Timer />);
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe("inactivity lock", () => {
  it("locks after the timeout without input", () => {
    start({ minutes: 5 });
    advance(5 * MINUTE - 1);
    expect(store().isLocked).toBe(false);
    advance(1);
    expect(store().isLocked).toBe(true);
  });

  it("moving the mouse every 30 s keeps the lock away, until the mouse rests", () => {
    start({ minutes: 5 });
    for (let i = 0; i < 20; i++) {
      advance(30_000);
      fireEvent.mouseMove(window);
    }
    expect(store().isLocked).toBe(false);
    advance(5 * MINUTE);
    expect(store().isLocked).toBe(true);
  });

  it.each(["mouseDown", "keyDown", "scroll", "touchStart", "click", "wheel"] as const)("%s counts as activity", (name) => {
    start({ minutes: 5 });
    advance(4 * MINUTE);
    fireEvent[name](window);
    advance(4 * MINUTE);
    expect(store().isLocked).toBe(false);
  });

  it("input within a second of the last restart does not restart the timer", () => {
    start({ minutes: 5 });
    advance(MINUTE);
    fireEvent.mouseMove(window); // restarts: the lock is now due at 6:00
    advance(500);
    fireEvent.mouseMove(window); // ignored: within a second
    advance(5 * MINUTE - 500);
    expect(store().isLocked).toBe(true);
  });

  it.each([
    ["no one is signed in", { signedIn: false }],
    ["auto-lock is off", { enabled: false }],
  ])("no timer runs while %s", (_, options) => {
    start(options);
    expect(vi.getTimerCount()).toBe(0);
    advance(60 * MINUTE);
    expect(store().isLocked).toBe(false);
  });

  it("changing the timeout while signed in restarts the timer with the new length", () => {
    start({ minutes: 15 });
    advance(10 * MINUTE);
    act(() => store().setAutoLockSettings(true, 5));
    advance(5 * MINUTE - 1);
    expect(store().isLocked).toBe(false);
    advance(1);
    expect(store().isLocked).toBe(true);
  });

  it("signing out stops the timer", () => {
    start({ minutes: 5 });
    act(() => store().logout());
    expect(vi.getTimerCount()).toBe(0);
  });
});
