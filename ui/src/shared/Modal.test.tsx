import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { heldTop, Modal } from "./Modal";

describe("Modal", () => {
  it("closes on Escape only when asked to, and shows ✕ only with onClose", () => {
    const onEscape = vi.fn();
    const { rerender } = render(<Modal title="Sure?" onEscape={onEscape}>body</Modal>);
    expect(screen.getByRole("dialog", { name: "Sure?" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    fireEvent.keyDown(window, { key: "Enter" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);

    const onClose = vi.fn();
    rerender(<Modal title="Sure?" onClose={onClose}>body</Modal>);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes on a click around the card only, never on one inside it", () => {
    const onOutsideClick = vi.fn();
    render(
      <Modal title="Sure?" onOutsideClick={onOutsideClick}>
        <p>body</p>
      </Modal>,
    );
    fireEvent.click(screen.getByText("body"));
    fireEvent.click(screen.getByRole("heading", { name: "Sure?" }));
    expect(onOutsideClick).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("dialog"));
    expect(onOutsideClick).toHaveBeenCalledTimes(1);
  });

  it("stays open when a press begins on the card and is let go around it", () => {
    const onOutsideClick = vi.fn();
    render(
      <Modal title="Sure?" onOutsideClick={onOutsideClick}>
        <p>body</p>
      </Modal>,
    );
    // The browser reports such a drag's click on the layer around the card.
    fireEvent.mouseDown(screen.getByText("body"));
    fireEvent.click(screen.getByRole("dialog"));
    expect(onOutsideClick).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole("dialog"));
    fireEvent.click(screen.getByRole("dialog"));
    expect(onOutsideClick).toHaveBeenCalledTimes(1);
  });

  it("without a title is named by its label and shows no heading; beside the title it shows the aside", () => {
    const { rerender } = render(<Modal label="Create">done</Modal>);
    expect(screen.getByRole("dialog", { name: "Create" })).toBeTruthy();
    expect(screen.queryByRole("heading")).toBeNull();
    rerender(
      <Modal title="New" label="Create" aside={<span>Step 2 of 5</span>}>
        form
      </Modal>,
    );
    expect(screen.getByRole("heading", { name: "New" }).closest("div")?.parentElement?.textContent).toBe("NewStep 2 of 5");
  });

  it("can be drawn into the page's body, out of the box it is opened from", () => {
    const { container } = render(
      <div style={{ transform: "scale(1)" }}>
        <Modal title="Sure?" portal>
          body
        </Modal>
      </div>,
    );
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(screen.getByRole("dialog", { name: "Sure?" }).parentElement).toBe(document.body);
  });

  it.each([
    ["a plain title", <Modal title="Sure?">body</Modal>, "Sure?"],
    ["a title with markup", <Modal title={<>Delete <strong>Nova</strong>?</>}>body</Modal>, /^Delete Nova ?\?$/],
    ["its title alone, not the line under it", <Modal title="Sure?" subtitle="Nova">body</Modal>, "Sure?"],
    ["a label that differs from the title", <Modal title="☁ Backup Nova" label="Backup">body</Modal>, "Backup"],
  ])("is named by %s", (_, dialog, name) => {
    render(dialog);
    expect(screen.getByRole("dialog", { name })).toBeTruthy();
  });
});

describe("a centred dialog is held where it opened", () => {
  it.each([
    { when: "it grows with room below", top: 200, height: 400, room: 800, now: 200 },
    { when: "it shrinks", top: 200, height: 100, room: 800, now: 200 },
    { when: "it grows past the bottom: up just enough", top: 200, height: 700, room: 800, now: 100 },
    { when: "it is taller than the room: at the top", top: 200, height: 900, room: 800, now: 0 },
  ])("$when", ({ top, height, room, now }) => expect(heldTop(top, height, room)).toBe(now));

  afterEach(() => vi.unstubAllGlobals());

  it("does not move when a message appears in it", () => {
    let height = 300;
    let resized = () => {};
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(cb: () => void) {
          resized = cb;
        }
        observe() {}
        disconnect() {}
      },
    );
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(() => height);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(() => 900);
    const { rerender } = render(<Modal title="Delete?">body</Modal>);
    const card = screen.getByRole("heading", { name: "Delete?" }).closest(".glass-card") as HTMLElement;
    // Centred in the 900 px layer (less its padding, none here): (900 - 300) / 2.
    expect(card.style.marginTop).toBe("300px");
    height = 360;
    rerender(
      <Modal title="Delete?">
        body<p role="alert">Passwords do not match</p>
      </Modal>,
    );
    act(() => resized());
    expect(card.style.marginTop).toBe("300px");
    vi.restoreAllMocks();
  });
});
