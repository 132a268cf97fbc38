// The canvas every renderer draws on, with its animation loop, and drawing helpers they share.
import { useEffect, useRef } from "react";
import { rgba, type Colors, type Rgb } from "./colors";

export interface RendererProps {
  frequencyData: ArrayLike<number>;
  colors: Colors;
  width: number;
  height: number;
  frequencyRange: number;
}

export type Draw<S> = (ctx: CanvasRenderingContext2D, props: RendererProps, state: S) => void;

/**
 * Draws a frame at once and then one per animation frame, always with the latest props; the
 * renderer's state (peaks, histories, phases) lives as long as it is mounted.
 */
export function useCanvasLoop<S>(props: RendererProps, makeState: () => S, draw: Draw<S>, animate = true) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const state = useRef<S | null>(null);
  const latest = useRef(props);
  latest.current = props;
  if (state.current === null) state.current = makeState();

  useEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (!ctx) return;
    let frame = 0;
    const step = () => {
      ctx.save();
      draw(ctx, latest.current, state.current as S);
      ctx.restore();
      if (animate) frame = requestAnimationFrame(step);
    };
    step();
    return () => cancelAnimationFrame(frame);
    // A new frame of data restarts the loop, as a prop change does.
  }, [draw, animate, props.frequencyData, props.width, props.height, props.colors, props.frequencyRange]);

  return <canvas ref={canvas} width={props.width} height={props.height} style={{ position: "absolute", left: 0, top: 0 }} />;
}

export function corners(ctx: CanvasRenderingContext2D, w: number, h: number, inset: number, arm: number, color: Rgb, opacity: number) {
  ctx.strokeStyle = rgba(color, opacity);
  ctx.lineWidth = 2;
  const pts: [number, number, number, number][] = [
    [inset, inset, 1, 1],
    [w - inset, inset, -1, 1],
    [inset, h - inset, 1, -1],
    [w - inset, h - inset, -1, -1],
  ];
  for (const [x, y, dx, dy] of pts) {
    ctx.beginPath();
    ctx.moveTo(x + dx * arm, y);
    ctx.lineTo(x, y);
    ctx.lineTo(x, y + dy * arm);
    ctx.stroke();
  }
}

export function radialBackground(ctx: CanvasRenderingContext2D, w: number, h: number, stops: [number, string][], reach: number) {
  const g = ctx.createRadialGradient(w / 2, h / 2, 0, w / 2, h / 2, reach * Math.max(w, h));
  for (const [at, c] of stops) g.addColorStop(at, c);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, w, h);
}

/** Grid lines every `step` px in `lineStyle`, and the scan band: `color` fading out `reach` px above and below `y`. */
export function gridWithScan(ctx: CanvasRenderingContext2D, w: number, h: number, step: number, lineStyle: string, y: number, reach: number, color: string) {
  ctx.strokeStyle = lineStyle;
  ctx.lineWidth = 1;
  for (let x = 0; x < w; x += step) (ctx.beginPath(), ctx.moveTo(x, 0), ctx.lineTo(x, h), ctx.stroke());
  for (let gy = 0; gy < h; gy += step) (ctx.beginPath(), ctx.moveTo(0, gy), ctx.lineTo(w, gy), ctx.stroke());
  const band = ctx.createLinearGradient(0, y - reach, 0, y + reach);
  band.addColorStop(0, "transparent");
  band.addColorStop(0.5, color);
  band.addColorStop(1, "transparent");
  ctx.fillStyle = band;
  ctx.fillRect(0, y - reach, w, 2 * reach);
}

export function glowDot(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, stops: [number, string][]) {
  if (r <= 0) return;
  const g = ctx.createRadialGradient(x, y, 0, x, y, r);
  for (const [at, c] of stops) g.addColorStop(at, c);
  ctx.fillStyle = g;
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fill();
}

export const shift = ([r, g, b]: Rgb, dr: number, dg: number, db: number): Rgb => [r + dr, g + dg, b + db];

/** A disc at (x, y) lit from a point offset by `-offset` in both directions (a 3-D look). */
export function ball(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, offset: number, stops: [number, string][]) {
  if (r <= 0) return;
  const g = ctx.createRadialGradient(x - offset, y - offset, 0, x, y, r);
  for (const [at, c] of stops) g.addColorStop(at, c);
  ctx.fillStyle = g;
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fill();
}

/** A radial glow between two radii around (x, y), filling the circle of the outer one. */
export function ring(ctx: CanvasRenderingContext2D, x: number, y: number, inner: number, outer: number, stops: [number, string][]) {
  if (outer <= 0) return;
  const g = ctx.createRadialGradient(x, y, Math.max(0, inner), x, y, outer);
  for (const [at, c] of stops) g.addColorStop(at, c);
  ctx.fillStyle = g;
  ctx.beginPath();
  ctx.arc(x, y, outer, 0, Math.PI * 2);
  ctx.fill();
}
