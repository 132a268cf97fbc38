import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Modal } from "./Modal";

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
