import { describe, expect, it } from "vitest";
import { wispColor, withAlpha } from "./wispColor";

describe("wisp colours", () => {
  it.each([
    ["a chosen colour", "#ff3366", "#ff3366"],
    ["no colour", "", "#00ff88"],
  ])("%s: %s shows as %s", (_, favorite_color, shown) => {
    expect(wispColor({ favorite_color })).toBe(shown);
  });

  it.each([
    ["#rrggbb becomes rgba", "#00FF88", 0.25, "rgba(0, 255, 136, 0.25)"],
    ["another colour text gets hex opacity appended", "hsl(10 50% 50%)", 0.5, "hsl(10 50% 50%)80"],
    ["a short hex colour is not split into parts", "#0f8", 1, "#0f8ff"],
  ])("%s", (_, color, alpha, css) => {
    expect(withAlpha(color, alpha)).toBe(css);
  });
});
