import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { OnboardingWizard, type OnboardingWizardProps } from "./OnboardingWizard";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const fill = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

function fillAccount(name: string, password: string, confirmation = password) {
  fill("Username", name);
  fill("Master Password", password);
  fill("Confirm Master Password", confirmation);
}

const TOKEN = "eyJ" + "a".repeat(47);

/** The wizard, past its welcome page. */
function renderWizard(onComplete: OnboardingWizardProps["onComplete"] = vi.fn()) {
  render(<OnboardingWizard onComplete={onComplete} />);
  fireEvent.click(button("Get Started"));
}

function enterToken(token = TOKEN) {
  fill("Pinata JWT Token", token);
  fireEvent.click(button("Continue"));
}

beforeEach(() => {
  shell.reset();
  shell.answer("check_ollama_status", { running: false, models: [] });
  shell.answer("create_user_account", { success: true, data_dir: "/data/new" });
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("account step", () => {
  it.each([
    ["a 2-character user name", "ab", "12345678", "12345678", true],
    ["a mismatching confirmation", "abc", "12345678", "12345679", true],
    ["a valid entry", "abc", "12345678", "12345678", false],
  ])("%s: Create Account disabled = %s", (_, name, password, confirmation, disabled) => {
    renderWizard();
    fillAccount(name, password, confirmation);
    expect(button("Create Account").disabled).toBe(disabled);
  });

  it("says 'Passwords do not match' under a differing confirmation", () => {
    renderWizard();
    fillAccount("abc", "12345678", "1234");
    expect(screen.getByText("Passwords do not match")).toBeTruthy();
  });

  it("the user name field drops what it cannot take", () => {
    renderWizard();
    fill("Username", "my name.");
    expect(field("Username").value).toBe("myname");
  });

  it("a refused account shows its error in the banner, which × dismisses", async () => {
    shell.answer("create_user_account", { success: false, error: "User already exists" });
    shell.fail("get_backend_diagnostics", "no");
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderWizard();
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    expect(screen.getByRole("alert").textContent).toContain("User already exists");
    expect(screen.getByText("Create Your Account")).toBeTruthy();
    fireEvent.click(button("Dismiss"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the whole wizard", () => {
  it("'Skip for now' followed by a token completes with the token alone", async () => {
    const onComplete = vi.fn();
    renderWizard(onComplete);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fill("OpenAI (GPT-4, DALL-E)", "sk-typed-then-skipped");
    fireEvent.click(button("Skip for now"));
    enterToken();
    // The pinning token answers no chat: with every model key skipped, local models answer.
    expect(screen.getByText("Using Ollama (Local)")).toBeTruthy();
    expect(screen.queryByText("Configured")).toBeNull();
    fireEvent.click(button("Get Started"));
    expect(onComplete).toHaveBeenCalledWith({ userId: "abc", password: "12345678", dataDir: "/data/new", apiKeys: { pinata: TOKEN } });
  });

  it.each([
    { when: "no key and the model server not running", key: "", status: { running: false, models: [] }, says: "Using Ollama (Local)", warns: true },
    { when: "no key and the server's check failing", key: "", status: null, says: "Using Ollama (Local)", warns: true },
    { when: "no key and the model server running", key: "", status: { running: true, models: [] }, says: "Using Ollama (Local)", warns: false },
    { when: "a cloud key", key: "v-1", status: { running: false, models: [] }, says: "Configured", warns: false },
  ])("the summary with $when says what is missing beside its own words", async ({ key, status, says, warns }) => {
    renderWizard();
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    if (key) fill("Venice (Private AI)", key);
    fireEvent.click(button("Continue"));
    if (status) shell.answer("check_ollama_status", status);
    else shell.fail("check_ollama_status", "refused");
    await act(async () => enterToken());
    expect(screen.getByText(says)).toBeTruthy();
    const note = screen.queryByRole("note");
    expect(note?.textContent.includes("No Ollama model server is running on this computer") ?? false).toBe(warns);
  });

  it("'Get Started' hands the account over once, however often it is pressed", async () => {
    let finish!: () => void;
    const onComplete = vi.fn(() => new Promise<void>((r) => (finish = r)));
    renderWizard(onComplete);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fireEvent.click(button("Skip for now"));
    enterToken();
    fireEvent.click(button("Get Started"));
    fireEvent.click(button("Get Started"));
    expect(screen.getByText("Processing...")).toBeTruthy();
    await act(async () => finish());
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("a cleared key field drops its key, and entered keys read 'Configured'", async () => {
    const onComplete = vi.fn();
    renderWizard(onComplete);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fill("OpenAI (GPT-4, DALL-E)", "sk-1");
    fill("OpenAI (GPT-4, DALL-E)", "");
    fill("Venice (Private AI)", "v-1");
    fireEvent.click(button("Continue"));
    enterToken();
    expect(screen.getByText("Configured")).toBeTruthy();
    fireEvent.click(button("Get Started"));
    expect(onComplete.mock.calls[0][0].apiKeys).toEqual({ venice: "v-1", pinata: TOKEN });
  });

  it("going back to the account step keeps the name and password, and creating again asks the backend again", async () => {
    renderWizard();
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fireEvent.click(button("Back"));
    expect(field("Username").value).toBe("abc");
    expect(field("Master Password").value).toBe("12345678");
    expect(field("Confirm Master Password").value).toBe("");
    fill("Confirm Master Password", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    expect(shell.calls("create_user_account")).toHaveLength(2);
    expect(screen.getByText("AI Provider Setup")).toBeTruthy();
  });

  it("marks finished steps with ✓ and the current one as current", async () => {
    renderWizard();
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    const steps = screen.getAllByRole("listitem").map((li) => [li.textContent, li.getAttribute("aria-current")]);
    expect(steps).toEqual([
      ["✓Welcome", null],
      ["✓Create Account", null],
      ["3Api Keys", "step"],
      ["4Pinata", null],
      ["5Completion", null],
    ]);
  });
});

describe("Pinata step", () => {
  async function toPinata() {
    renderWizard();
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fireEvent.click(button("Skip for now"));
  }

  it.each([
    ["exactly 50 characters starting with eyJ", TOKEN, false, "Valid JWT format"],
    ["49 characters", TOKEN.slice(0, 49), true, 'JWT token should start with "eyJ" and be at least 50 characters'],
    ["a lower-case j third", "eyj" + "a".repeat(60), true, 'JWT token should start with "eyJ" and be at least 50 characters'],
  ])("%s: Continue disabled = %s", async (_, token, disabled, hint) => {
    await toPinata();
    fill("Pinata JWT Token", token);
    expect(button("Continue").disabled).toBe(disabled);
    expect(screen.getByText(hint)).toBeTruthy();
  });

  it("opens the service's pages in the system browser", async () => {
    shell.answer("open_external_url", null);
    await toPinata();
    fireEvent.click(button("Open Pinata Signup"));
    fireEvent.click(button("Open API Keys Page"));
    const urls = shell.calls("open_external_url").map((c) => (c as { url: string }).url);
    expect(urls.map((u) => new URL(u).pathname)).toEqual(["/register", "/developers/api-keys"]);
  });
});

describe("API-key step: the local model server", () => {
  async function toKeys() {
    renderWizard();
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
  }

  it.each([
    ["running with models", () => shell.answer("check_ollama_status", { running: true, models: ["llama3.2", "mistral:7b"] }), "Running", "Models available: llama3.2, mistral:7b"],
    ["running without models", () => shell.answer("check_ollama_status", { running: true, models: [] }), "Running", "Models available: None (will download on first use)"],
    ["not running", () => shell.answer("check_ollama_status", { running: false, models: [] }), "Not Running", "Run AI models locally without API keys. Included with Wisps."],
    ["a failed check", () => shell.fail("check_ollama_status", "boom"), "Error", "Run AI models locally without API keys. Included with Wisps."],
  ])("%s", async (_, arrange, badge, line) => {
    arrange();
    await toKeys();
    await act(async () => {});
    expect(screen.getByLabelText("Model server status").textContent).toBe(badge);
    expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Start Ollama" }) !== null).toBe(badge !== "Running");
    // Beside "Included with Wisps", a server that is not there is said to be missing, with where to get it.
    expect(screen.queryByRole("note")?.textContent?.includes("https://ollama.com") ?? false).toBe(badge !== "Running");
  });

  it("a failed start says why and what to install, not a bare 'Error'", async () => {
    shell.answer("check_ollama_status", { running: false, models: [] });
    await toKeys();
    await act(async () => {});
    shell.fail("start_ollama", "Failed to start Ollama: No such file or directory");
    await act(async () => fireEvent.click(button("Start Ollama")));
    expect(screen.getByLabelText("Model server status").textContent).toBe("Error");
    const note = screen.getByRole("note").textContent ?? "";
    expect(note).toContain("Failed to start Ollama: No such file or directory");
    expect(note).toContain("Install Ollama from https://ollama.com");
  });

  it("'Start Ollama' starts the server and checks again a little later", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await toKeys();
      await act(async () => {});
      shell.answer("start_ollama", true);
      shell.answer("check_ollama_status", { running: true, models: [] });
      await act(async () => fireEvent.click(button("Start Ollama")));
      expect(shell.calls("start_ollama")).toHaveLength(1);
      await act(async () => vi.advanceTimersByTime(3000));
      expect(screen.getByLabelText("Model server status").textContent).toBe("Running");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("welcome page", () => {
  it("offers 'Back to Sign In' only when the shell gives a way back", () => {
    const back = vi.fn();
    const { unmount } = render(<OnboardingWizard onComplete={vi.fn()} onBackToLogin={back} />);
    expect(screen.getByText("Welcome to Wisps AI")).toBeTruthy();
    fireEvent.click(button("Back to Sign In"));
    expect(back).toHaveBeenCalled();
    unmount();
    render(<OnboardingWizard onComplete={vi.fn()} />);
    expect(screen.queryByRole("button", { name: "Back to Sign In" })).toBeNull();
  });
});
