import type { Wisp } from "../shared/records";

/** The colour of a wisp that has not chosen one. */
export const DEFAULT_WISP_COLOR = "#00ff88";

export function wispColor(wisp: Pick<Wisp, "favorite_color">): string {
  return wisp.favorite_color || DEFAULT_WISP_COLOR;
}

const HEX_RGB = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

/**
 * `color` at the opacity `alpha` (0 to 1). A #rrggbb colour becomes rgba(); any other colour
 * text gets two hexadecimal digits of opacity appended, as the wisp records have always been read.
 */
export function withAlpha(color: string, alpha: number): string {
  const rgb = HEX_RGB.exec(color);
  if (rgb) {
    const [r, g, b] = rgb.slice(1).map((h) => parseInt(h, 16));
    return `rgba(${r}, ${g}, ${b}, ${alpha})`;
  }
  return color + Math.round(alpha * 255).toString(16).padStart(2, "0");
}
