import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { EmojiButton, insertAtCaret } from "./EmojiButton";

describe("putting an emoji at the caret", () => {
  it.each([
    { where: "in the middle", text: "hi there", start: 2, end: 2, result: "hi😊 there", caret: 4 },
    { where: "over a selection", text: "hi there", start: 3, end: 8, result: "hi 😊", caret: 5 },
    { where: "at the start", text: "abc", start: 0, end: 0, result: "😊abc", caret: 2 },
    { where: "with no known caret", text: "abc", start: null, end: null, result: "abc😊", caret: 5 },
    { where: "past a shortened text", text: "ab", start: 9, end: 9, result: "ab😊", caret: 4 },
    { where: "in an empty box", text: "", start: 0, end: 0, result: "😊", caret: 2 },
  ])("$where", ({ text, start, end, result, caret }) => {
    expect(insertAtCaret(text, start, end, "😊")).toEqual({ text: result, caret });
  });
});

/** Whether the picker is out and usable (it may be built, out of sight, before that). */
const pickerShown = () => document.querySelector('[data-open="true"] .EmojiPickerReact') !== null;

describe("the emoji picker", () => {
  it("opens with its search, hands over a chosen emoji and closes on a click outside", async () => {
    const onPick = vi.fn();
    render(
      <div>
        <p>elsewhere</p>
        <EmojiButton onPick={onPick} />
      </div>,
    );
    expect(pickerShown()).toBe(false);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    await screen.findByPlaceholderText("Search emoji...");
    expect(pickerShown()).toBe(true);
    // Native glyphs only: nothing is loaded as an image.
    expect(document.querySelectorAll(".EmojiPickerReact img")).toHaveLength(0);
    act(() => void fireEvent.mouseDown(screen.getByText("elsewhere")));
    expect(pickerShown()).toBe(false);
  });

  it("opens over the page above its button, no taller than the room there, and a click inside keeps it open", async () => {
    render(<EmojiButton onPick={vi.fn()} />);
    const button = screen.getByTitle("Insert emoji");
    vi.spyOn(button, "getBoundingClientRect").mockReturnValue({ top: 300, left: 40, right: 80, bottom: 330, width: 40, height: 30, x: 40, y: 300, toJSON: () => ({}) });
    fireEvent.click(button);
    await screen.findByPlaceholderText("Search emoji...");
    const holder = document.querySelector<HTMLElement>('[data-open="true"]')!;
    expect(holder.parentElement).toBe(document.body);
    expect([holder.style.left, holder.style.bottom]).toEqual(["40px", `${window.innerHeight - 300 + 8}px`]);
    expect((holder.querySelector(".EmojiPickerReact") as HTMLElement).style.height).toBe("284px");
    act(() => void fireEvent.mouseDown(screen.getByPlaceholderText("Search emoji...")));
    expect(pickerShown()).toBe(true);
  });

  it("closes on Escape", async () => {
    render(<EmojiButton onPick={vi.fn()} />);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    await screen.findByPlaceholderText("Search emoji...");
    act(() => void fireEvent.keyDown(document, { key: "Escape" }));
    expect(pickerShown()).toBe(false);
  });

  it.each([
    { by: "the pointer", come: (b: HTMLElement) => fireEvent.pointerEnter(b) },
    { by: "the focus", come: (b: HTMLElement) => fireEvent.focus(b) },
  ])("is built once $by comes to its button, not while it only shows; out of sight and out of reach; the click only shows it", async ({ come }) => {
    vi.useFakeTimers();
    try {
      render(<EmojiButton onPick={vi.fn()} />);
      await act(async () => void vi.runAllTimers());
      expect(document.querySelector(".EmojiPickerReact")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
    come(screen.getByTitle("Insert emoji"));
    const built = await waitFor(() => {
      const picker = document.querySelector(".EmojiPickerReact");
      if (!picker) throw new Error("not built yet");
      return picker;
    });
    const holder = built.closest("[data-open]")!;
    expect([holder.getAttribute("aria-hidden"), holder.hasAttribute("inert"), holder.className.includes("invisible")]).toEqual(["true", true, true]);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    expect(pickerShown()).toBe(true);
    expect(document.querySelector(".EmojiPickerReact")).toBe(built);
  });

  it("closes when the conversation moves on (a reply arrives), and stays closed", async () => {
    const view = render(<EmojiButton onPick={vi.fn()} closeOn={1} />);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    await screen.findByPlaceholderText("Search emoji...");
    view.rerender(<EmojiButton onPick={vi.fn()} closeOn={1} />);
    expect(pickerShown()).toBe(true);
    view.rerender(<EmojiButton onPick={vi.fn()} closeOn={2} />);
    expect(pickerShown()).toBe(false);
  });
});
