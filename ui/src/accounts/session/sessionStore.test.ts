import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../shell/native";
import { AUTOLOCK_STORAGE_KEY, loadAutoLockSettings } from "./autoLockSettings";
import { createSessionStore, SESSION_STORAGE_KEY } from "./sessionStore";

vi.mock("../../shell/native", () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const PASSWORD = "correct horse 9";

/** Everything the page has put into browser storage, as one text. */
const allStorage = () =>
  [sessionStorage, localStorage].flatMap((s) => Object.keys(s).map((k) => `${k}=${s.getItem(k)}`)).join("\n");

const saved = (state: object) => sessionStorage.setItem(SESSION_STORAGE_KEY, JSON.stringify({ state, version: 0 }));

/** Makes one of the page's storages refuse every write, as a full or disabled storage does. */
function refuseWrites(which: "sessionStorage" | "localStorage") {
  const real = window[which];
  const refusing = {
    getItem: (k: string) => real.getItem(k),
    removeItem: (k: string) => real.removeItem(k),
    setItem: () => {
      throw new Error("quota exceeded");
    },
  } as unknown as Storage;
  vi.spyOn(window, which, "get").mockReturnValue(refusing);
}

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  invokeMock.mockReset();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("signing in and out", () => {
  it("logout clears the user, the password and every hub token", () => {
    const store = createSessionStore();
    store.getState().login("alice", "/data/alice", PASSWORD);
    store.getState().setNftToken("w1", "tok", 2e9);
    store.getState().lock();
    store.getState().logout();
    expect(store.getState()).toMatchObject({
      isAuthenticated: false,
      isLocked: false,
      userId: null,
      dataDir: null,
      password: null,
      nftTokens: {},
    });
  });

  it.each([
    ["locking", (s: ReturnType<typeof createSessionStore>) => s.getState().lock()],
    ["signing out", (s: ReturnType<typeof createSessionStore>) => s.getState().logout()],
  ])("%s tells the backend to forget the password, and a failed call changes nothing", async (_, act) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    invokeMock.mockRejectedValue("Backend not running");
    const store = createSessionStore();
    store.getState().login("alice", "/data/alice", PASSWORD);
    const before = store.getState();
    act(store);
    const after = store.getState();
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
    expect(invokeMock.mock.calls).toEqual([["forget_password"]]);
    expect(store.getState()).toBe(after);
    expect(after).not.toBe(before);
  });

  it("the master password never reaches browser storage", async () => {
    invokeMock.mockResolvedValue({ success: true });
    const store = createSessionStore();
    store.getState().login("alice", "/data/alice", PASSWORD);
    store.getState().lock();
    await store.getState().unlock(PASSWORD);
    store.getState().setPassword("the new one 42");
    store.getState().setAutoLockSettings(true, 5);
    const stored = allStorage();
    expect(stored).toContain("alice");
    expect(stored).not.toContain(PASSWORD);
    expect(stored).not.toContain("the new one 42");
    expect(stored).not.toMatch(/password/i);
  });

  it("a store that cannot write its storage still works from memory", () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    refuseWrites("sessionStorage");
    const store = createSessionStore();
    store.getState().login("alice", "/d", PASSWORD);
    expect(store.getState()).toMatchObject({ isAuthenticated: true, userId: "alice", password: PASSWORD });
    expect(err).toHaveBeenCalled();
  });
});

describe("after a page reload", () => {
  it("a signed-in session without its password in memory starts signed out", () => {
    saved({ isAuthenticated: true, isLocked: false, userId: "alice", dataDir: "/data/alice", nftTokens: {} });
    const s = createSessionStore().getState();
    expect(s).toMatchObject({ isAuthenticated: false, isLocked: false, userId: null, dataDir: null, password: null });
  });

  it.each([
    ["text that is not JSON", "{not json"],
    ["JSON that is not a session", '"just text"'],
    ["a signed-in flag without a user", JSON.stringify({ state: { isAuthenticated: true, userId: "" } })],
    ["a user id of the wrong type", JSON.stringify({ state: { isAuthenticated: true, userId: 7 } })],
    ["a signed-in flag that is not true", JSON.stringify({ state: { isAuthenticated: "yes", userId: "alice" } })],
  ])("%s leaves the page signed out", (_, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    sessionStorage.setItem(SESSION_STORAGE_KEY, text);
    expect(createSessionStore().getState()).toMatchObject({ isAuthenticated: false, isLocked: false, userId: null });
  });

  it("keeps well-formed hub tokens and drops malformed ones", () => {
    saved({
      isAuthenticated: true,
      userId: "alice",
      nftTokens: { w1: { wisp_id: "w1", token: "t", expires_at: 5 }, w2: { token: 3 }, w3: null },
    });
    expect(createSessionStore().getState().nftTokens).toEqual({ w1: { wisp_id: "w1", token: "t", expires_at: 5 } });
  });
});

describe("unlock", () => {
  function lockedStore() {
    const store = createSessionStore();
    store.getState().login("alice", "/d", PASSWORD);
    store.getState().lock();
    return store;
  }

  it.each([
    ["an answer without success", () => invokeMock.mockResolvedValue({ success: false, error: "Invalid password" })],
    ["an empty answer", () => invokeMock.mockResolvedValue(null)],
    ["a failed call", () => invokeMock.mockRejectedValue("Backend not running")],
  ])("%s keeps the session locked", async (_, arrange) => {
    arrange();
    const store = lockedStore();
    await expect(store.getState().unlock("wrong")).resolves.toBe(false);
    expect(store.getState()).toMatchObject({ isLocked: true, password: PASSWORD });
  });

  it("an answer that arrives after sign-out does not sign the user back in", async () => {
    let answer!: (v: unknown) => void;
    invokeMock.mockReturnValue(new Promise((r) => (answer = r)));
    const store = lockedStore();
    const pending = store.getState().unlock(PASSWORD);
    store.getState().logout();
    answer({ success: true });
    await expect(pending).resolves.toBe(false);
    expect(store.getState()).toMatchObject({ isAuthenticated: false, isLocked: false, password: null });
  });

  it("refuses without a signed-in user and calls nothing", async () => {
    await expect(createSessionStore().getState().unlock(PASSWORD)).resolves.toBe(false);
    expect(invokeMock).not.toHaveBeenCalled();
  });
});

describe("setPassword", () => {
  it("replaces the held password of a signed-in session", () => {
    const store = createSessionStore();
    store.getState().login("alice", "/d", PASSWORD);
    store.getState().setPassword("brand new pass");
    expect(store.getState()).toMatchObject({ password: "brand new pass", isAuthenticated: true, userId: "alice" });
  });

  it("does nothing while signed out", () => {
    const store = createSessionStore();
    store.getState().setPassword("brand new pass");
    expect(store.getState().password).toBeNull();
  });
});

describe("auto-lock settings", () => {
  it.each([
    ["nothing stored", null, { autoLockEnabled: false, autoLockTimeout: 15 }],
    ["both fields", '{"autoLockEnabled":true,"autoLockTimeout":5}', { autoLockEnabled: true, autoLockTimeout: 5 }],
    ["only the flag", '{"autoLockEnabled":true}', { autoLockEnabled: true, autoLockTimeout: 15 }],
    ["only the minutes", '{"autoLockTimeout":30}', { autoLockEnabled: false, autoLockTimeout: 30 }],
    ["ill-typed fields", '{"autoLockEnabled":"yes","autoLockTimeout":-4}', { autoLockEnabled: false, autoLockTimeout: 15 }],
  ])("%s", (_, text, expected) => {
    if (text !== null) localStorage.setItem(AUTOLOCK_STORAGE_KEY, text);
    expect(loadAutoLockSettings()).toEqual(expected);
    expect(createSessionStore().getState()).toMatchObject(expected);
  });

  it.each([["not JSON", "{oops"], ["a list", "[true, 5]"]])("%s is logged and both defaults apply", (_, text) => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem(AUTOLOCK_STORAGE_KEY, text);
    expect(loadAutoLockSettings()).toEqual({ autoLockEnabled: false, autoLockTimeout: 15 });
    expect(err).toHaveBeenCalledWith("Failed to load auto-lock settings:", expect.anything());
  });

  it("setAutoLockSettings writes local storage and the store", () => {
    const store = createSessionStore();
    store.getState().setAutoLockSettings(true, 10);
    expect(JSON.parse(localStorage.getItem(AUTOLOCK_STORAGE_KEY)!)).toEqual({ autoLockEnabled: true, autoLockTimeout: 10 });
    expect(store.getState()).toMatchObject({ autoLockEnabled: true, autoLockTimeout: 10 });
  });

  it("a failed write is logged and the store still takes the settings", () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    refuseWrites("localStorage");
    const store = createSessionStore();
    store.getState().setAutoLockSettings(true, 30);
    expect(err).toHaveBeenCalledWith("Failed to save auto-lock settings:", expect.any(Error));
    expect(store.getState()).toMatchObject({ autoLockEnabled: true, autoLockTimeout: 30 });
  });
});

describe("hub tokens", () => {
  it.each([
    { when: "30 s ahead", ahead: 30, valid: false },
    { when: "60 s ahead", ahead: 60, valid: false },
    { when: "90 s ahead", ahead: 90, valid: true },
    { when: "already expired", ahead: -10, valid: false },
  ])("a token $when is valid: $valid", ({ ahead, valid }) => {
    vi.useFakeTimers({ now: new Date("2030-01-01T00:00:00Z") });
    const store = createSessionStore();
    store.getState().setNftToken("w1", "tok", Date.now() / 1000 + ahead);
    expect(store.getState().isNftTokenValid("w1")).toBe(valid);
  });

  it("a wisp without a token has none and is not valid", () => {
    const s = createSessionStore().getState();
    expect(s.getNftToken("w9")).toBeNull();
    expect(s.isNftTokenValid("w9")).toBe(false);
  });

  it("clearNftToken removes one wisp's token and keeps the others", () => {
    const store = createSessionStore();
    store.getState().setNftToken("w1", "a", 1);
    store.getState().setNftToken("w2", "b", 2);
    store.getState().clearNftToken("w1");
    expect(store.getState().getNftToken("w1")).toBeNull();
    expect(store.getState().getNftToken("w2")).toEqual({ wisp_id: "w2", token: "b", expires_at: 2 });
  });
});
