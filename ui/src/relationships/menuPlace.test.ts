import { expect, it } from "vitest";
import { menuPlace } from "./Clearance";

const view = { width: 1000, height: 600 };
const menu = { width: 288, height: 300 };

it.each([
  ["room below: under the button", { top: 100, bottom: 130, left: 50 }, { top: 134, left: 50 }],
  ["at the window's bottom: above the button", { top: 500, bottom: 530, left: 50 }, { top: 196, left: 50 }],
  ["no room either way: as low as fits", { top: 300, bottom: 330, left: 50 }, { top: 292, left: 50 }],
  ["at the right edge: moved in", { top: 100, bottom: 130, left: 900 }, { top: 134, left: 704 }],
])("a menu stays inside the window: %s", (_, box, place) => {
  expect(menuPlace(box, menu, view)).toEqual(place);
});

it("a menu taller than the window starts at its top", () => {
  expect(menuPlace({ top: 100, bottom: 130, left: 0 }, { width: 288, height: 700 }, view)).toEqual({ top: 8, left: 8 });
});
