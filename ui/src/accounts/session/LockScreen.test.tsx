import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../shell/native";
import { LockScreen } from "./LockScreen";
import { useSessionStore } from "./sessionStore";

vi.mock("../../shell/native", () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const store = () => useSessionStore.getState();
const field = () => screen.getByPlaceholderText("Master password") as HTMLInputElement;

function showLocked() {
  act(() => {
    store().login("alice", "/d", "right password");
    store().lock();
  });
  render(<LockScreen />);
}

async function submit(password: string) {
  fireEvent.change(field(), { target: { value: password } });
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name: /Unlock/ }));
  });
}

beforeEach(() => {
  invokeMock.mockReset();
  store().logout();
});

describe("lock screen", () => {
  it("is shown only while the session is locked", () => {
    act(() => store().login("alice", "/d", "pw"));
    render(<LockScreen />);
    expect(screen.queryByText("Session Locked")).toBeNull();
    act(() => store().lock());
    expect(screen.getByText("Session Locked")).toBeTruthy();
    expect(document.activeElement).toBe(field());
  });

  it("refuses a blank password without asking the backend", async () => {
    showLocked();
    await submit("   ");
    expect(screen.getByRole("alert").textContent).toBe("Please enter your password");
    expect(invokeMock).not.toHaveBeenCalledWith("authenticate", expect.anything());
  });

  it.each([
    ["an answer without success", () => invokeMock.mockResolvedValue({ success: false })],
    ["a failed call", () => invokeMock.mockRejectedValue("Backend not running")],
  ])("%s: 'Incorrect password', the field cleared, still locked", async (_, arrange) => {
    arrange();
    showLocked();
    await submit("wrong");
    expect(screen.getByRole("alert").textContent).toBe("Incorrect password");
    expect(field().value).toBe("");
    expect(store()).toMatchObject({ isLocked: true, password: "right password" });
  });

  it("the right password unlocks: the backend checks it for the signed-in user", async () => {
    invokeMock.mockResolvedValue({ success: true });
    showLocked();
    await submit("right password");
    expect(invokeMock).toHaveBeenCalledWith("authenticate", { username: "alice", password: "right password" });
    expect(store().isLocked).toBe(false);
    expect(screen.queryByText("Session Locked")).toBeNull();
  });

  it("starts empty at each new lock", async () => {
    invokeMock.mockResolvedValue({ success: false });
    showLocked();
    await submit("typo");
    fireEvent.change(field(), { target: { value: "half typed" } });
    act(() => store().logout());
    act(() => {
      store().login("alice", "/d", "pw");
      store().lock();
    });
    expect(field().value).toBe("");
    expect(screen.getByRole("alert").textContent).toBe("");
  });

  it("'Not alice? Sign out' signs the session out", () => {
    showLocked();
    fireEvent.click(screen.getByText("Not alice? Sign out"));
    expect(store()).toMatchObject({ isAuthenticated: false, userId: null, password: null });
    expect(screen.queryByText("Session Locked")).toBeNull();
  });
});
