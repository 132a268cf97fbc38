import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTitleTips, TIP_DELAY_MS } from "./titleTips";

let remove: () => void;
const tip = () => document.querySelector('[role="tooltip"]')?.textContent ?? null;
const rest = () => vi.advanceTimersByTime(TIP_DELAY_MS);
const hover = (el: Element) => el.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
const leave = (el: Element, to: Element | null = document.body) => el.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: to }));
/** Lets the mutation observers run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

function control(title: string) {
  const b = document.createElement("button");
  b.title = title;
  b.textContent = "x";
  document.body.appendChild(b);
  return b;
}

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = "";
  remove = installTitleTips();
});
afterEach(() => {
  remove();
  vi.useRealTimers();
});

describe("the page's own tips", () => {
  it("show after a rest, and the title comes back when the pointer leaves", () => {
    const b = control("Logout");
    hover(b);
    expect(b.title).toBe(""); // nothing for the web view to show
    expect(tip()).toBeNull();
    rest();
    expect(tip()).toBe("Logout");
    leave(b);
    expect(tip()).toBeNull();
    expect(b.title).toBe("Logout");
  });

  it.each([
    { when: "its control is removed (signing out)", change: (b: HTMLElement) => b.remove(), after: null },
    { when: "its control's title changes", change: (b: HTMLElement) => b.setAttribute("title", "Resume Conversation"), after: "Resume Conversation" },
    { when: "its control's title is removed", change: (b: HTMLElement) => b.removeAttribute("title"), after: null },
  ])("goes with its control: $when", async ({ change, after }) => {
    const b = control("Pause Conversation");
    hover(b);
    rest();
    change(b);
    await settle();
    expect(tip()).toBe(after);
    leave(b);
    // What the page set meanwhile stands; the old title does not come back.
    expect(b.getAttribute("title") || null).toBe(after);
  });

  it("hides on a press and stays hidden until the pointer comes back", () => {
    const b = control("Flip to relationship stats");
    hover(b);
    rest();
    b.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    expect(tip()).toBeNull();
    rest();
    expect(tip()).toBeNull();
    leave(b);
    hover(b);
    rest();
    expect(tip()).toBe("Flip to relationship stats");
  });

  it("moving onto another control shows that one's tip only", () => {
    const a = control("Save");
    const b = control("Cancel");
    hover(a);
    rest();
    leave(a, b);
    hover(b);
    rest();
    expect([...document.querySelectorAll('[role="tooltip"]')].map((t) => t.textContent)).toEqual(["Cancel"]);
    expect(a.title).toBe("Save");
  });
});
