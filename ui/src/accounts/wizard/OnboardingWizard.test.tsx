import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { shell } from "../../test/fakeShell";
import { OnboardingWizard } from "./OnboardingWizard";

vi.mock("../../shell/native", async () => (await import("../../test/fakeShell")).fakeNative);

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const fill = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

function fillAccount(name: string, password: string, confirmation = password) {
  fill("Username", name);
  fill("Master Password", password);
  fill("Confirm Master Password", confirmation);
}

beforeEach(() => {
  shell.reset();
  shell.answer("create_user_account", { success: true, data_dir: "/data/new" });
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("account step", () => {
  it.each([
    ["a 2-character user name", "ab", "12345678", "12345678", true],
    ["a mismatching confirmation", "abc", "12345678", "12345679", true],
    ["a valid entry", "abc", "12345678", "12345678", false],
  ])("%s: Create Account disabled = %s", (_, name, password, confirmation, disabled) => {
    render(<OnboardingWizard onComplete={vi.fn()} />);
    fillAccount(name, password, confirmation);
    expect(button("Create Account").disabled).toBe(disabled);
  });

  it("says 'Passwords do not match' under a differing confirmation", () => {
    render(<OnboardingWizard onComplete={vi.fn()} />);
    fillAccount("abc", "12345678", "1234");
    expect(screen.getByText("Passwords do not match")).toBeTruthy();
  });

  it("the user name field drops what it cannot take", () => {
    render(<OnboardingWizard onComplete={vi.fn()} />);
    fill("Username", "my name.");
    expect(field("Username").value).toBe("myname");
  });

  it("a refused account shows its error in the banner, which × dismisses", async () => {
    shell.answer("create_user_account", { success: false, error: "User already exists" });
    shell.fail("get_backend_diagnostics", "no");
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(<OnboardingWizard onComplete={vi.fn()} />);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    expect(screen.getByRole("alert").textContent).toContain("User already exists");
    expect(screen.getByText("Create Your Account")).toBeTruthy();
    fireEvent.click(button("Dismiss"));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("the whole wizard", () => {
  it("'Skip for now' completes without keys, and the summary says so", async () => {
    const onComplete = vi.fn();
    render(<OnboardingWizard onComplete={onComplete} />);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fill("OpenAI (GPT-4, DALL-E)", "sk-typed-then-skipped");
    fireEvent.click(button("Skip for now"));
    expect(screen.getByText("Using Ollama (Local)")).toBeTruthy();
    fireEvent.click(button("Get Started"));
    expect(onComplete).toHaveBeenCalledWith({ userId: "abc", password: "12345678", dataDir: "/data/new", apiKeys: {} });
  });

  it("'Get Started' hands the account over once, however often it is pressed", async () => {
    let finish!: () => void;
    const onComplete = vi.fn(() => new Promise<void>((r) => (finish = r)));
    render(<OnboardingWizard onComplete={onComplete} />);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fireEvent.click(button("Skip for now"));
    fireEvent.click(button("Get Started"));
    fireEvent.click(button("Get Started"));
    expect(screen.getByText("Processing...")).toBeTruthy();
    await act(async () => finish());
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("a cleared key field drops its key, and entered keys read 'Configured'", async () => {
    const onComplete = vi.fn();
    render(<OnboardingWizard onComplete={onComplete} />);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    fill("OpenAI (GPT-4, DALL-E)", "sk-1");
    fill("OpenAI (GPT-4, DALL-E)", "");
    fill("Venice (Private AI)", "v-1");
    fireEvent.click(button("Continue"));
    expect(screen.getByText("Configured")).toBeTruthy();
    fireEvent.click(button("Get Started"));
    expect(onComplete.mock.calls[0][0].apiKeys).toEqual({ venice: "v-1" });
  });

  it("going back to the account step keeps the name and password, and creating again asks the backend again", async () => {
    render(<OnboardingWizard onComplete={vi.fn()} />);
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
    render(<OnboardingWizard onComplete={vi.fn()} />);
    fillAccount("abc", "12345678");
    await act(async () => fireEvent.click(button("Create Account")));
    const steps = screen.getAllByRole("listitem").map((li) => [li.textContent, li.getAttribute("aria-current")]);
    expect(steps).toEqual([
      ["✓Create Account", null],
      ["2Api Keys", "step"],
      ["3Completion", null],
    ]);
  });
});
