import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { GATE_START, useGateStore } from "../accounts/gate/gateStore";
import { useSessionStore } from "../accounts/session/sessionStore";
import { deferred, shell } from "../test/fakeShell";
import { useRosterStore } from "../wisps/rosterStore";
import { App } from "./App";

// The signed-in frame's code is loaded at sign-in; load it once here, so the time a loaded machine
// takes to prepare it is not counted against a test's wait for the frame.
beforeAll(() => import("./SignedInFrame"), 120_000);

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const wisp = (wisp_id: string, name: string) => ({
  wisp_id,
  name,
  ai_provider: "openai",
  ai_model: "gpt-5",
  genesis_prompt: "",
  favorite_color: "",
  created_at: "2025-01-01",
  status: "active",
});
const TWO_WISPS = [wisp("w1", "Nova"), wisp("w2", "Echo")];
const NOT_FIRST_RUN = { is_first_run: false, users: ["alice"] };

const session = () => useSessionStore.getState();

beforeEach(() => {
  shell.reset();
  sessionStorage.clear();
  localStorage.clear();
  useGateStore.setState(GATE_START);
  useRosterStore.setState({ roster: [], rosterLoading: false, rosterError: null });
  session().logout();
  session().setAutoLockSettings(false, 15);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "log").mockImplementation(() => {});
  shell.answer("check_first_run", NOT_FIRST_RUN);
  shell.answer("list_wisps", TWO_WISPS);
});

afterEach(() => vi.restoreAllMocks());

/** Renders the root and waits for the first-run check to end. */
async function renderApp() {
  render(<App />);
  await waitFor(() => expect(screen.queryByText("Starting Wisps...")).toBeNull());
}

async function signIn(username: string, password: string) {
  fireEvent.change(screen.getByPlaceholderText("Enter your username"), { target: { value: username } });
  fireEvent.change(screen.getByPlaceholderText("Enter your master password"), { target: { value: password } });
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign In" })));
}

async function signInAsAlice() {
  shell.answer("authenticate", { success: true, user_id: "alice", data_dir: "/data/alice" });
  await renderApp();
  await signIn("alice", "pw");
  await screen.findByText("WISPS (2 loaded)");
}

describe("start-up", () => {
  it("shows 'Starting Wisps...' until the first-run check answers", async () => {
    const check = deferred();
    shell.answer("check_first_run", () => check.promise);
    render(<App />);
    expect(screen.getByRole("status").textContent).toBe("Starting Wisps...");
    await act(async () => check.resolve(NOT_FIRST_RUN));
    expect(screen.getByText("Sign in to your account")).toBeTruthy();
  });

  it.each([
    { when: "the check fails without a backend", fails: "APPIMAGE_NO_BACKEND", shown: "Backend Not Included" },
    { when: "the check fails otherwise", fails: "Backend failed to start", shown: "Sign in to your account" },
    { when: "a first run has legacy accounts", answer: { is_first_run: true, users: [], legacy_data_dir: "/old", legacy_users: ["a"] }, shown: "Data Migration Required" },
    { when: "a first run has an empty list of legacy users", answer: { is_first_run: true, users: [], legacy_data_dir: "/old", legacy_users: [] }, shown: "Sign in to your account" },
    { when: "a first run has legacy users but no directory", answer: { is_first_run: true, users: [], legacy_users: ["a"] }, shown: "Sign in to your account" },
    { when: "a later run has legacy accounts", answer: { is_first_run: false, users: [], legacy_data_dir: "/old", legacy_users: ["a"] }, shown: "Sign in to your account" },
  ])("$when: shows '$shown'", async ({ fails, answer, shown }) => {
    if (fails) shell.fail("check_first_run", `${fails}: details`);
    else shell.answer("check_first_run", answer);
    await renderApp();
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it("the no-backend screen offers no way on", async () => {
    shell.fail("check_first_run", "APPIMAGE_NO_BACKEND");
    await renderApp();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Download Full Version"]);
  });

  it("asks once, also when the root is mounted twice in strict mode", async () => {
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await screen.findByText("Sign in to your account");
    expect(shell.calls("check_first_run")).toHaveLength(1);
  });
});

describe("migration", () => {
  beforeEach(() => {
    shell.answer("check_first_run", { is_first_run: true, users: [], legacy_data_dir: "/old", legacy_users: ["a", "b", "c"] });
  });

  it("moves every account in order, then asks the first-run question again", async () => {
    shell.answer("migrate_user_data", null);
    await renderApp();
    shell.answer("check_first_run", NOT_FIRST_RUN);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Migrate My Data" })));
    expect(shell.calls("migrate_user_data")).toEqual(["a", "b", "c"].map((userId) => ({ oldDataDir: "/old", userId })));
    expect(shell.calls("check_first_run")).toHaveLength(2);
    expect(screen.getByText("Sign in to your account")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("stops at the first failure and says so on the sign-in screen", async () => {
    shell.answer("migrate_user_data", ({ userId }: Record<string, unknown>) => (userId === "b" ? Promise.reject("disk full") : null));
    await renderApp();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Migrate My Data" })));
    expect(shell.calls("migrate_user_data").map((a) => a.userId)).toEqual(["a", "b"]);
    expect(screen.getByRole("alert").textContent).toBe("Data migration failed: disk full");
    expect(shell.calls("check_first_run")).toHaveLength(1);
  });

  it("disables both buttons while it runs", async () => {
    const first = deferred();
    shell.answer("migrate_user_data", () => first.promise);
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "Migrate My Data" }));
    const migrating = await screen.findByRole("button", { name: "Migrating..." });
    expect((migrating as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Skip (start fresh)" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => first.reject("stop"));
  });

  it("'Skip (start fresh)' goes to the sign-in screen without migrating", async () => {
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "Skip (start fresh)" }));
    expect(screen.getByText("Sign in to your account")).toBeTruthy();
    expect(shell.calls("migrate_user_data")).toEqual([]);
  });
});

describe("sign-in", () => {
  it("signs in with the answer's user and data directory, then loads the roster", async () => {
    shell.answer("authenticate", { success: true, user_id: "alice", data_dir: "/data/alice" });
    await renderApp();
    await signIn("  alice ", "pw ");
    expect(shell.calls("authenticate")).toEqual([{ username: "alice", password: "pw " }]);
    expect(session()).toMatchObject({ isAuthenticated: true, userId: "alice", dataDir: "/data/alice", password: "pw " });
    expect(shell.calls("list_wisps")).toEqual([{ userId: "alice", password: "pw " }]);
    expect(await screen.findByText("WISPS (2 loaded)")).toBeTruthy();
    expect(screen.getByText(/alice/, { selector: "header span" })).toBeTruthy();
  });

  it.each([
    { when: "success without a data directory, with an error", answer: { success: true, user_id: "alice", error: "No data" }, shown: "No data" },
    { when: "success without a data directory", answer: { success: true, user_id: "alice" }, shown: "Authentication failed. Please try again." },
    { when: "a refusal without an error", answer: { success: false }, shown: "Authentication failed. Please try again." },
    { when: "a failed call: Invalid password", fails: "Invalid password for alice", shown: "Invalid username or password. Please try again." },
    { when: "a failed call: User not found", fails: "User not found", shown: "Invalid username or password. Please try again." },
    { when: "a failed call: Python bridge", fails: "Python bridge script missing", shown: "Backend connection error. Please ensure the Python backend is configured correctly." },
    { when: "any other failed call", fails: "timeout", shown: "Login failed. Please try again." },
  ])("$when: stays signed out and shows '$shown'", async ({ answer, fails, shown }) => {
    if (fails) shell.fail("authenticate", fails);
    else shell.answer("authenticate", answer);
    await renderApp();
    await signIn("alice", "pw");
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(session().isAuthenticated).toBe(false);
    expect(shell.calls("list_wisps")).toEqual([]);
  });

  describe("reset of a broken account", () => {
    async function openReset() {
      shell.answer("authenticate", { success: false, error: "ACCOUNT_CORRUPTED: missing keys" });
      await renderApp();
      await signIn("bob", "typed pw");
      fireEvent.click(screen.getByRole("button", { name: "Reset Account & Start Over" }));
      const dialog = screen.getByRole("dialog");
      fireEvent.change(within(dialog).getByPlaceholderText("Master password"), { target: { value: "bob's pw" } });
      await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Reset Account" })));
    }

    it("sends the account's password, and clears the message when it is done", async () => {
      shell.answer("delete_user_account", { success: true });
      await openReset();
      expect(shell.calls("delete_user_account")).toEqual([{ userId: "bob", password: "bob's pw" }]);
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.queryByRole("dialog")).toBeNull();
    });

    it("reports a failed reset", async () => {
      shell.fail("delete_user_account", "Invalid password");
      await openReset();
      expect(screen.getByRole("alert").textContent).toBe("Failed to reset account. Please try again.");
    });
  });
});

describe("roster", () => {
  it("a failed load shows the connection error, and Retry loads again", async () => {
    shell.fail("list_wisps", "Backend not running");
    shell.answer("authenticate", { success: true, user_id: "alice", data_dir: "/d" });
    await renderApp();
    await signIn("alice", "pw");
    await screen.findByText("Connection Error");
    expect(screen.getByText("Backend not running", { selector: "pre" })).toBeTruthy();
    shell.answer("list_wisps", TWO_WISPS);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(await screen.findByText("WISPS (2 loaded)")).toBeTruthy();
    expect(shell.calls("list_wisps")).toHaveLength(2);
  });

  it("shows 'Loading Wisps...' while the roster loads", async () => {
    const load = deferred();
    shell.answer("list_wisps", () => load.promise);
    shell.answer("authenticate", { success: true, user_id: "alice", data_dir: "/d" });
    await renderApp();
    await signIn("alice", "pw");
    expect(screen.getByRole("status").textContent).toBe("Loading Wisps...");
    await act(async () => load.resolve(TWO_WISPS));
    expect(screen.getByText("WISPS (2 loaded)")).toBeTruthy();
  });

  it("follows 'wisp-model-changed' from the chat screens", async () => {
    await signInAsAlice();
    act(() => shell.fire("wisp-model-changed", { wispId: "w2", newModel: "claude-x", newProvider: "anthropic" }));
    expect(useRosterStore.getState().roster.map((w) => [w.wisp_id, w.ai_provider, w.ai_model])).toEqual([
      ["w1", "openai", "gpt-5"],
      ["w2", "anthropic", "claude-x"],
    ]);
  });

  it.each([
    { platform: "Win32", calls: [{ userId: "alice" }] },
    { platform: "Linux x86_64", calls: [] },
  ])("on $platform the speech server is started after sign-in: $calls.length call(s)", async ({ platform, calls }) => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    shell.fail("start_wsl2_tts_server", "not here");
    await signInAsAlice();
    expect(shell.calls("start_wsl2_tts_server")).toEqual(calls);
  });
});

const PINATA_TOKEN = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJlMmUifQ.c2lnbmF0dXJlLXNpZ25hdHVyZQ";

describe("account creation", () => {
  it("saves the entered keys, signs the new user in and loads the roster", async () => {
    shell.answer("create_user_account", { success: true, user_id: "newbie", data_dir: "/data/newbie" });
    shell.answer("save_api_key", null);
    shell.answer("list_wisps", []);
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "Create New Account" }));
    fireEvent.click(screen.getByRole("button", { name: "Get Started" }));

    fireEvent.change(screen.getByLabelText("Username"), { target: { value: "newbie" } });
    fireEvent.change(screen.getByLabelText("Master Password"), { target: { value: "Password1" } });
    fireEvent.change(screen.getByLabelText("Confirm Master Password"), { target: { value: "Password1" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create Account" })));

    fireEvent.change(screen.getByLabelText("OpenAI (GPT-4, DALL-E)"), { target: { value: "  sk-1  " } });
    fireEvent.change(screen.getByLabelText("Anthropic (Claude)"), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    fireEvent.change(screen.getByLabelText("Pinata JWT Token"), { target: { value: PINATA_TOKEN } });
    fireEvent.click(screen.getByRole("button", { name: "Continue" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Get Started" })));

    expect(shell.calls("save_api_key")).toEqual([
      { userId: "newbie", provider: "openai", apiKey: "sk-1", password: "Password1" },
      { userId: "newbie", provider: "pinata_jwt", apiKey: PINATA_TOKEN, password: "Password1" },
    ]);
    expect(session()).toMatchObject({ isAuthenticated: true, userId: "newbie", dataDir: "/data/newbie", password: "Password1" });
    expect(await screen.findByText("WISPS (0 loaded)")).toBeTruthy();
  });

  it("'Back to Sign In' leaves the wizard", async () => {
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: "Create New Account" }));
    fireEvent.click(screen.getByRole("button", { name: "Back to Sign In" }));
    expect(screen.getByText("Sign in to your account")).toBeTruthy();
  });
});

describe("signed-in frame", () => {
  it("Logout returns to the sign-in screen and keeps the roster unseen", async () => {
    await signInAsAlice();
    fireEvent.click(screen.getByRole("button", { name: "Logout" }));
    expect(screen.getByText("Sign in to your account")).toBeTruthy();
    expect(session()).toMatchObject({ isAuthenticated: false, password: null });
    expect(useRosterStore.getState().roster).toHaveLength(2);
  });

  it("while locked the main column stays mounted, hidden, and comes back as it was", async () => {
    await signInAsAlice();
    const column = screen.getByTestId("main-column");
    act(() => session().lock());
    expect(screen.getByText("Session Locked")).toBeTruthy();
    expect(screen.getByTestId("main-column")).toBe(column);
    expect(column.className).toContain("invisible");

    shell.answer("authenticate", { success: false });
    fireEvent.change(screen.getByPlaceholderText("Master password"), { target: { value: "wrong" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Unlock/ })));
    expect(screen.getByTestId("main-column")).toBe(column);
    expect(session().isLocked).toBe(true);

    shell.answer("authenticate", { success: true });
    fireEvent.change(screen.getByPlaceholderText("Master password"), { target: { value: "pw" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Unlock/ })));
    expect(screen.getByTestId("main-column")).toBe(column);
    expect(column.className).not.toContain("invisible");
    expect(shell.calls("list_wisps")).toHaveLength(1);
  });

  it("a session restored by a reload waits on the lock screen, and loads the roster once unlocked", async () => {
    useSessionStore.setState({ isAuthenticated: true, isLocked: true, userId: "alice", dataDir: "/d", password: null });
    await renderApp();
    expect(screen.getByText("Session Locked")).toBeTruthy();
    expect(shell.calls("list_wisps")).toEqual([]);

    shell.answer("authenticate", { success: true, user_id: "alice", data_dir: "/d" });
    fireEvent.change(screen.getByPlaceholderText("Master password"), { target: { value: "pw" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /Unlock/ })));
    expect(shell.calls("list_wisps")).toEqual([{ userId: "alice", password: "pw" }]);
    expect(await screen.findByText("WISPS (2 loaded)")).toBeTruthy();
    expect(screen.queryByText("Session Locked")).toBeNull();
  });

  it("a changed password is used from then on, without reloading the roster", async () => {
    await signInAsAlice();
    act(() => session().setPassword("new pw 123"));
    expect(shell.calls("list_wisps")).toHaveLength(1);
    shell.answer("list_wisps", [TWO_WISPS[0]]);
    useRosterStore.setState({ rosterError: "x" });
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Retry" })));
    expect(shell.calls("list_wisps").at(-1)).toEqual({ userId: "alice", password: "new pw 123" });
  });
});
