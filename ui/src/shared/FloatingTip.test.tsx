import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FloatingTip, tipPlace } from "./FloatingTip";

const view = { width: 1000, height: 600 };
const tip = { width: 200, height: 60 };
const at = (left: number, top: number, width = 40, height = 40) => ({ left, top, right: left + width, bottom: top + height });

describe("a tip stays inside the window", () => {
  it.each([
    ["room above: centred over its anchor", at(400, 300), { top: 232, left: 320 }],
    ["at the right edge: moved in", at(960, 300), { top: 232, left: 792 }],
    ["at the left edge: moved in", at(0, 300), { top: 232, left: 8 }],
    ["at the top: below its anchor", at(400, 20), { top: 68, left: 320 }],
    ["no room above or below: as low as fits", at(400, 10, 40, 560), { top: 532, left: 320 }],
  ])("%s", (_, anchor, place) => {
    expect(tipPlace(anchor, tip, view)).toEqual(place);
  });

  it("a tip wider than the window starts at its left margin", () => {
    expect(tipPlace(at(400, 300), { width: 1200, height: 60 }, view).left).toBe(8);
  });
});

describe("the floating tip", () => {
  afterEach(() => vi.restoreAllMocks());

  it("is drawn over the page, placed by its own measured size inside the window", () => {
    vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockReturnValue(200);
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(60);
    const inner = window.innerWidth;
    render(
      <div style={{ overflow: "hidden" }}>
        <FloatingTip anchor={at(inner - 20, 300)}>Trust 80</FloatingTip>
      </div>,
    );
    const shown = screen.getByRole("tooltip");
    expect(shown.parentElement).toBe(document.body);
    expect(shown.textContent).toBe("Trust 80");
    expect(shown.style.left).toBe(`${inner - 208}px`);
    expect(shown.style.visibility).toBe("");
  });
});
