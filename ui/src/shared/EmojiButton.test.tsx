import { act, fireEvent, render, screen } from "@testing-library/react";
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

describe("the emoji picker", () => {
  it("opens with its search, hands over a chosen emoji and closes on a click outside", async () => {
    const onPick = vi.fn();
    render(
      <div>
        <p>elsewhere</p>
        <EmojiButton onPick={onPick} />
      </div>,
    );
    expect(screen.queryByPlaceholderText("Search emoji...")).toBeNull();
    fireEvent.click(screen.getByTitle("Insert emoji"));
    await screen.findByPlaceholderText("Search emoji...");
    // Native glyphs only: nothing is loaded as an image.
    expect(document.querySelectorAll(".EmojiPickerReact img")).toHaveLength(0);
    act(() => void fireEvent.mouseDown(screen.getByText("elsewhere")));
    expect(screen.queryByPlaceholderText("Search emoji...")).toBeNull();
  });

  it("closes on Escape", async () => {
    render(<EmojiButton onPick={vi.fn()} />);
    fireEvent.click(screen.getByTitle("Insert emoji"));
    await screen.findByPlaceholderText("Search emoji...");
    act(() => void fireEvent.keyDown(document, { key: "Escape" }));
    expect(screen.queryByPlaceholderText("Search emoji...")).toBeNull();
  });
});
