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
