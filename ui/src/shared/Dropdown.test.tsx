import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Dropdown, dropdownLabel, scrollTopToReveal, type DropdownOption } from "./Dropdown";

const opts = (n: number): DropdownOption[] =>
  Array.from({ length: n }, (_, i) => ({ value: `v${i}`, label: `Option ${i}` }));

/** A dropdown that keeps its value, as a screen would. */
function Harness(props: { initial: string; options: DropdownOption[]; expanded?: boolean; disabled?: boolean; onChange?: (v: string) => void }) {
  const [value, setValue] = useState(props.initial);
  return (
    <div>
      <Dropdown
        value={value}
        options={props.options}
        expanded={props.expanded}
        disabled={props.disabled}
        onChange={(v) => {
          props.onChange?.(v);
          setValue(v);
        }}
      />
      <p data-testid="outside">outside</p>
    </div>
  );
}

const selectedLabels = () => screen.queryAllByRole("option", { selected: true }).map((o) => o.textContent);

describe("dropdownLabel", () => {
  it.each([
    ["the chosen option", "v1", "Pick one", "Option 1"],
    ["an unknown value, with a placeholder", "zz", "Pick one", "Pick one"],
    ["an unknown value, without a placeholder", "zz", undefined, "Option 0"],
  ])("shows %s", (_, value, placeholder, shown) => {
    expect(dropdownLabel(value, opts(3), placeholder)).toBe(shown);
  });

  it("shows nothing with no options and no placeholder", () => {
    expect(dropdownLabel("x", [])).toBe("");
  });
});

describe("scrollTopToReveal", () => {
  // The list shows 4 rows of 28 px (112 px).
  it.each([
    ["a row already in view stays", 2, 0, 0],
    ["a row below the view comes up to the bottom edge", 6, 0, 84],
    ["a row above the view comes down to the top edge", 1, 100, 28],
    ["the first row from far down", 0, 200, 0],
  ])("%s", (_, index, scrollTop, expected) => {
    expect(scrollTopToReveal(index, scrollTop, 112)).toBe(expected);
  });
});

describe("Dropdown", () => {
  it("marks no row when the value matches no option", () => {
    render(<Harness initial="zz" options={opts(3)} expanded />);
    expect(screen.getAllByRole("option")).toHaveLength(3);
    expect(selectedLabels()).toEqual([]);
  });

  it.each([
    [12, 8, "224px"],
    [3, 8, "84px"],
    [12, 5, "140px"],
  ])("%i options with maxVisible %i make a list %s high", (n, maxVisible, height) => {
    render(<Dropdown value="v0" onChange={() => {}} options={opts(n)} maxVisible={maxVisible} expanded />);
    expect(screen.getByRole("listbox").style.maxHeight).toBe(height);
  });

  it.each([
    ["Arrow Down on the last option keeps it", "v2", "ArrowDown", []],
    ["Arrow Up on the first option keeps it", "v0", "ArrowUp", []],
    ["Arrow Down moves to the next option", "v1", "ArrowDown", ["v2"]],
    ["Arrow Up moves to the previous option", "v1", "ArrowUp", ["v0"]],
    ["Arrow Down from an unknown value takes the first option", "zz", "ArrowDown", ["v0"]],
  ])("%s", (_, initial, key, calls) => {
    const onChange = vi.fn();
    render(<Harness initial={initial} options={opts(3)} expanded onChange={onChange} />);
    fireEvent.keyDown(screen.getByRole("listbox").parentElement!, { key });
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(calls);
  });

  it("Arrow Down on a closed list opens it without changing the value, then steps", () => {
    const onChange = vi.fn();
    render(<Harness initial="v0" options={opts(3)} onChange={onChange} />);
    const button = screen.getByRole("button");
    fireEvent.keyDown(button, { key: "ArrowDown" });
    expect(screen.getByRole("listbox")).toBeTruthy();
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.keyDown(button, { key: "ArrowDown" });
    expect(onChange).toHaveBeenCalledWith("v1");
    expect(selectedLabels()).toEqual(["Option 1"]);
  });

  it("Enter and Space toggle the list, Escape closes it", () => {
    render(<Harness initial="v0" options={opts(3)} />);
    const button = screen.getByRole("button");
    fireEvent.keyDown(button, { key: "Enter" });
    expect(button.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(button, { key: " " });
    expect(screen.queryByRole("listbox")).toBeNull();
    fireEvent.keyDown(button, { key: " " });
    fireEvent.keyDown(button, { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("a click on a row chooses it and closes the list", () => {
    const onChange = vi.fn();
    render(<Harness initial="v0" options={opts(3)} onChange={onChange} />);
    fireEvent.click(screen.getByRole("button"));
    fireEvent.click(screen.getByRole("option", { name: "Option 2" }));
    expect(onChange).toHaveBeenCalledWith("v2");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByRole("button").textContent).toContain("Option 2");
  });

  it("a mouse press outside closes the list; one inside does not", () => {
    render(<Harness initial="v0" options={opts(3)} />);
    fireEvent.click(screen.getByRole("button"));
    fireEvent.mouseDown(screen.getByRole("option", { name: "Option 1" }));
    expect(screen.getByRole("listbox")).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId("outside"));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("a disabled dropdown neither opens nor reacts to keys", () => {
    const onChange = vi.fn();
    render(<Harness initial="v0" options={opts(3)} disabled onChange={onChange} />);
    const button = screen.getByRole("button");
    fireEvent.click(button);
    fireEvent.keyDown(button, { key: "ArrowDown" });
    fireEvent.keyDown(button, { key: "ArrowUp" });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  describe("wheel over the list", () => {
    function listAt(scrollTop: number) {
      render(<Dropdown value="v0" onChange={() => {}} options={opts(12)} expanded />);
      const list = screen.getByRole("listbox");
      Object.defineProperty(list, "clientHeight", { value: 224, configurable: true });
      Object.defineProperty(list, "scrollHeight", { value: 336, configurable: true });
      list.scrollTop = scrollTop;
      return list;
    }

    it.each([
      { when: "down at the bottom", top: 112, deltaY: 40, cancelled: true },
      { when: "up at the top", top: 0, deltaY: -40, cancelled: true },
      { when: "down in the middle", top: 50, deltaY: 40, cancelled: false },
      { when: "up in the middle", top: 50, deltaY: -40, cancelled: false },
    ])("scrolling $when: default cancelled $cancelled, and the page never hears it", ({ top, deltaY, cancelled }) => {
      const list = listAt(top);
      const pageHeard = vi.fn();
      window.addEventListener("wheel", pageHeard);
      const event = new WheelEvent("wheel", { deltaY, bubbles: true, cancelable: true });
      list.dispatchEvent(event);
      window.removeEventListener("wheel", pageHeard);
      expect(event.defaultPrevented).toBe(cancelled);
      expect(pageHeard).not.toHaveBeenCalled();
    });
  });
});
