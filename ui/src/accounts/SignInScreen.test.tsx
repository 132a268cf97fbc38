import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SignInScreen, type SignInScreenProps } from "./SignInScreen";

function renderScreen(props: Partial<SignInScreenProps> = {}) {
  const handlers = {
    onLogin: vi.fn(async () => {}),
    onCreateAccount: vi.fn(),
    onResetAccount: vi.fn(async () => {}),
  };
  render(<SignInScreen error={null} {...handlers} {...props} />);
  return handlers;
}

const type = (placeholder: string, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const signInButton = () => screen.getByRole("button", { name: "Sign In" }) as HTMLButtonElement;

describe("sign-in form", () => {
  it.each([
    ["a user name of spaces", "   ", "pw", true],
    ["a password of spaces", "alice", "   ", true],
    ["both filled", "alice", "pw", false],
  ])("%s: Sign In disabled = %s", (_, name, password, disabled) => {
    renderScreen();
    type("Enter your username", name);
    type("Enter your master password", password);
    expect(signInButton().disabled).toBe(disabled);
  });

  it("sends the user name trimmed and the password exactly as typed", async () => {
    const { onLogin } = renderScreen();
    type("Enter your username", "  alice  ");
    type("Enter your master password", " secret ");
    await act(async () => fireEvent.click(signInButton()));
    expect(onLogin).toHaveBeenCalledWith("alice", " secret ");
  });

  it("Enter without a password sends nothing", async () => {
    const { onLogin } = renderScreen();
    type("Enter your username", "alice");
    await act(async () => fireEvent.submit(signInButton().form!));
    expect(onLogin).not.toHaveBeenCalled();
  });

  it("a failing sign-in handler is swallowed and the form can be used again", async () => {
    const onLogin = vi.fn(async () => Promise.reject(new Error("boom")));
    renderScreen({ onLogin });
    type("Enter your username", "alice");
    type("Enter your master password", "pw");
    await act(async () => fireEvent.click(signInButton()));
    expect(signInButton().disabled).toBe(false);
  });

  it("the user name field has the focus at start", () => {
    renderScreen();
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Enter your username"));
  });
});

describe("a corrupted account", () => {
  it.each([
    { when: "a plain error", error: "Invalid username or password. Please try again.", name: "bob", shown: "Invalid username or password. Please try again.", button: false },
    { when: "a corrupted account with a user name", error: "ACCOUNT_CORRUPTED: keys missing", name: "bob", shown: "This account appears incomplete or corrupted.", button: true },
    { when: "a corrupted account without a user name", error: "ACCOUNT_CORRUPTED", name: "  ", shown: "This account appears incomplete or corrupted.", button: false },
  ])("$when", ({ error, name, shown, button }) => {
    renderScreen({ error });
    type("Enter your username", name);
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain(shown);
    expect(within(alert).queryByRole("button", { name: "Reset Account & Start Over" }) !== null).toBe(button);
  });

  it("reset asks for the account's password first, and Cancel sends nothing", async () => {
    const { onResetAccount } = renderScreen({ error: "ACCOUNT_CORRUPTED" });
    type("Enter your username", " bob ");
    fireEvent.click(screen.getByRole("button", { name: "Reset Account & Start Over" }));
    const dialog = screen.getByRole("dialog");
    const confirm = within(dialog).getByRole("button", { name: "Reset Account" }) as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onResetAccount).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Reset Account & Start Over" }));
    fireEvent.change(screen.getByPlaceholderText("Master password"), { target: { value: "bob pw" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reset Account" })));
    expect(onResetAccount).toHaveBeenCalledWith("bob", "bob pw");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
