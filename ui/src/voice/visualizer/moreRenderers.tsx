// Styles 5-9: Dot Matrix, Polygon Morph, Water Ripples, Spectrum Rings and VU Meters.
import { colorList, hexToRgb, primaryColor, rgba, rgbToHsl, type Rgb } from "./colors";
import { ball, corners, glowDot, gridWithScan, radialBackground, ring, shift, useCanvasLoop, type Draw, type RendererProps } from "./canvas";
import { mean, sample, usableBins } from "./analysis";

const TAU = Math.PI * 2;

const dotMatrix: Draw<{ phase: number; cells: number[] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#ff00ff"));
  const [cols, rows] = [32, 18];
  const [cw, ch] = [w / cols, h / rows];
  const size = 0.7 * Math.min(cw, ch);
  s.phase += 0.03;
  radialBackground(ctx, w, h, [[0, "#08081a"], [1, "#020208"]], 0.7);
  ctx.strokeStyle = rgba(c, 0.04);
  for (let x = 0; x <= cols; x++) (ctx.beginPath(), ctx.moveTo(x * cw, 0), ctx.lineTo(x * cw, h), ctx.stroke());
  for (let y = 0; y <= rows; y++) (ctx.beginPath(), ctx.moveTo(0, y * ch), ctx.lineTo(w, y * ch), ctx.stroke());
  const bins = sample(p.frequencyData, p.frequencyRange, cols, 2, false);
  for (let col = 0; col < cols; col++)
    for (let row = 0; row < rows; row++) {
      let v = bins[col] * (1 - Math.abs(row - 9) / 9);
      if (v < 0.03) v = 0;
      const i = col * rows + row;
      s.cells[i] = 0.3 * s.cells[i] + 0.7 * v;
    }
  const at = (col: number, row: number) => s.cells[col * rows + row];
  ctx.lineCap = "round";
  ctx.lineWidth = 1;
  for (let col = 0; col < cols; col++)
    for (let row = 0; row < rows; row++) {
      const v = at(col, row);
      if (v <= 0.4) continue;
      for (let dx = -1; dx <= 1; dx++)
        for (let dy = -1; dy <= 1; dy++) {
          const [nc, nr] = [col + dx, row + dy];
          if ((dx || dy) && nc >= 0 && nc < cols && nr >= 0 && nr < rows && at(nc, nr) > 0.4) {
            ctx.strokeStyle = rgba(c, 0.5 * Math.min(v, at(nc, nr)));
            ctx.beginPath();
            ctx.moveTo((col + 0.5) * cw, (row + 0.5) * ch);
            ctx.lineTo((nc + 0.5) * cw, (nr + 0.5) * ch);
            ctx.stroke();
          }
        }
    }
  for (let col = 0; col < cols; col++)
    for (let row = 0; row < rows; row++) {
      const v = at(col, row);
      if (v < 0.02) continue;
      const wob = Math.sin(s.phase + 0.2 * col + 0.1 * row) * 2 * v;
      const [x, y] = [(col + 0.5) * cw + wob, (row + 0.5) * ch + wob / 2];
      const q = v * size;
      const col3: Rgb = v > 0.6 ? shift(c, 60, 60, 60) : c;
      if (v > 0.3) glowDot(ctx, x, y, 2 * q, [[0, rgba(col3, 0.5 * v)], [1, "transparent"]]);
      ball(ctx, x, y, q / 2, 0.2 * q, [[0, "#ffffff"], [0.4, rgba(col3, 1)], [1, rgba(col3, 0.8)]]);
      if (v > 0.7) {
        ctx.shadowColor = "#ffffff";
        ctx.shadowBlur = 10;
        glowDot(ctx, x, y, 0.2 * q, [[0, "rgba(255, 255, 255, 0.9)"], [1, "rgba(255, 255, 255, 0.9)"]]);
        ctx.shadowBlur = 0;
      }
    }
  const scan = (s.phase * 30) % Math.max(1, h);
  const band = ctx.createLinearGradient(0, scan - 20, 0, scan + 20);
  band.addColorStop(0, "transparent");
  band.addColorStop(0.5, rgba(c, 0.08));
  band.addColorStop(1, "transparent");
  ctx.fillStyle = band;
  ctx.fillRect(0, scan - 20, w, 40);
  corners(ctx, w, h, 15, 20, c, 0.5);
};

const polygon: Draw<{ rotation: number; shapes: [number, number][][] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#ff6600"));
  const [cx, cy] = [w / 2, h / 2];
  const b = 0.22 * Math.min(w, h);
  s.rotation += 0.008;
  radialBackground(ctx, w, h, [[0, "#0c0c18"], [0.5, "#060610"], [1, "#020205"]], 0.8);
  ctx.strokeStyle = rgba(c, 0.04);
  for (let row = 0, y = 0; y < h + 40; row++, y += 34.64)
    for (let x = row % 2 ? 30 : 0; x < w + 40; x += 60) {
      ctx.beginPath();
      for (let k = 0; k <= 6; k++) ctx.lineTo(x + 20 * Math.cos((k * TAU) / 6), y + 20 * Math.sin((k * TAU) / 6));
      ctx.stroke();
    }
  const values = sample(p.frequencyData, p.frequencyRange, 48, 3);
  const pts = values.map((v, k): [number, number] => {
    const a = (k / 48) * TAU + s.rotation;
    const r = b + v * 0.8 * b;
    return [cx + Math.cos(a) * r, cy + Math.sin(a) * r];
  });
  const curve = (shape: [number, number][]) => {
    ctx.beginPath();
    ctx.moveTo(...shape[0]);
    for (let i = 1; i <= shape.length; i++) {
      const q = shape[i % shape.length];
      const n = shape[(i + 1) % shape.length];
      ctx.quadraticCurveTo(q[0], q[1], (q[0] + n[0]) / 2, (q[1] + n[1]) / 2);
    }
    ctx.closePath();
  };
  s.shapes.unshift(pts);
  s.shapes.length = Math.min(s.shapes.length, 6);
  s.shapes.slice(1).forEach((shape, j) => {
    curve(shape);
    ctx.strokeStyle = rgba(c, (1 - (j + 1) / s.shapes.length) * 0.15);
    ctx.lineWidth = 3 - 0.4 * (j + 1);
    ctx.stroke();
  });
  for (let z = 4; z >= 0; z--) {
    const r = 1.6 * b + 25 * z;
    ring(ctx, cx, cy, r - 30, r, [[0, "transparent"], [1, rgba(c, 0.03 / (z + 1))]]);
  }
  curve(pts);
  const fill = ctx.createRadialGradient(cx, cy, 0, cx, cy, 1.8 * b);
  fill.addColorStop(0, rgba(c, 0.4));
  fill.addColorStop(0.5, rgba(c, 0.15));
  fill.addColorStop(1, rgba(c, 0.05));
  ctx.fillStyle = fill;
  ctx.fill();
  for (let z = 3; z >= 0; z--) {
    ctx.strokeStyle = rgba(c, 0.15 - 0.04 * z);
    ctx.lineWidth = 8 + 5 * z;
    ctx.stroke();
  }
  ctx.shadowColor = rgba(c, 1);
  ctx.shadowBlur = 20;
  ctx.strokeStyle = rgba(c, 1);
  ctx.lineWidth = 3;
  ctx.stroke();
  ctx.shadowBlur = 0;
  ctx.strokeStyle = "rgba(255, 255, 255, 0.5)";
  ctx.lineWidth = 1.5;
  ctx.stroke();
  values.forEach((v, k) => {
    if (k % 3 !== 0 || v <= 0.5) return;
    glowDot(ctx, pts[k][0], pts[k][1], 12 * v, [[0, "#ffffff"], [0.3, rgba(c, 1)], [1, "transparent"]]);
    glowDot(ctx, pts[k][0], pts[k][1], 3 * v, [[0, "rgba(255, 255, 255, 0.9)"], [1, "rgba(255, 255, 255, 0.9)"]]);
  });
  const n = usableBins(p.frequencyData, p.frequencyRange);
  const m = n > 3 ? mean(p.frequencyData, 3, n) / 255 : 0;
  const core = 0.25 * b + 0.1 * b * m;
  glowDot(ctx, cx, cy, 2 * core, [[0, rgba(c, 0.4 + 0.3 * m)], [1, "transparent"]]);
  ctx.shadowColor = rgba(c, 1);
  ctx.shadowBlur = 30;
  ball(ctx, cx, cy, core, 0.3 * core, [[0, "#ffffff"], [0.4, rgba(c, 1)], [1, rgba(c, 0.7)]]);
  ctx.shadowBlur = 0;
  ctx.strokeStyle = "rgba(255, 255, 255, 0.7)";
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.arc(cx, cy, core, 0, TAU);
  ctx.stroke();
  corners(ctx, w, h, 15, 25, c, 0.4);
};

/** The bass level: the bins below a fifth of the usable ones, summed over that fifth, 0..1. */
export function bassLevel(data: ArrayLike<number>, n: number): number {
  if (n <= 0) return 0;
  let sum = 0;
  for (let i = 0; i < 0.2 * n && i < n; i++) sum += data[i] ?? 0;
  return sum / (0.2 * n) / 255;
}

/**
 * Which ripple a frame starts, if any: a centre one on a bass rise (100 ms after the last ripple of
 * either kind), else one near the centre on a loud passage (300 ms after the last).
 */
export function rippleDue(rise: number, overall: number, sinceLast: number): "centre" | "random" | null {
  if (rise > 0.1 && sinceLast > 100) return "centre";
  if (overall > 0.2 && sinceLast > 300) return "random";
  return null;
}

interface Ripple {
  x: number;
  y: number;
  r: number;
  max: number;
  life: number;
  hue: number;
  intensity: number;
}
const ripples: Draw<{ bass: number; last: number; list: Ripple[] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const [H] = rgbToHsl(hexToRgb(primaryColor(p.colors, "#000000")));
  const big = Math.max(w, h);
  ctx.fillStyle = "rgba(0, 5, 15, 0.15)";
  ctx.fillRect(0, 0, w, h);
  glowDot(ctx, w / 2, h / 2, 0.8 * big, [[0, `hsla(${H}, 60%, 8%, 0.3)`], [1, "transparent"]]);
  const n = usableBins(p.frequencyData, p.frequencyRange);
  const all = n > 0 ? mean(p.frequencyData, 0, n) / 255 : 0;
  const bass = bassLevel(p.frequencyData, n);
  const rise = bass - s.bass;
  s.bass = 0.8 * bass + 0.2 * s.bass;
  const now = Date.now();
  const add = (x: number, y: number, intensity: number) => {
    s.list.push({ x, y, r: 0, max: 0.8 * big * (0.5 + 0.5 * intensity), life: 1, hue: H + (Math.random() * 60 - 30), intensity });
    s.last = now;
    if (s.list.length > 20) s.list.splice(0, s.list.length - 20);
  };
  const due = rippleDue(rise, all, now - s.last);
  if (due === "centre") add(w / 2, h / 2, bass);
  else if (due === "random") add(w / 2 + (Math.random() - 0.5) * 0.3 * w, h / 2 + (Math.random() - 0.5) * 0.3 * h, 0.7 * all);
  s.list = s.list.filter((rp) => {
    rp.r += 3 + 5 * rp.intensity;
    rp.life = 1 - rp.r / rp.max;
    if (rp.life <= 0) return false;
    for (let k = 0; k < 3; k++) {
      const r = rp.r - 20 * k;
      if (r < 0) continue;
      const g = rp.life * (1 - 0.3 * k) * rp.intensity;
      const L = 50 + 15 * k;
      for (const [sat, light, alpha, width] of [
        [80, L, 0.3 * g, 8 - 2 * k],
        [90, L + 20, 0.8 * g, 3 - k],
        [100, 80, g, 1],
      ]) {
        ctx.strokeStyle = `hsla(${rp.hue}, ${sat}%, ${light}%, ${alpha})`;
        ctx.lineWidth = width;
        ctx.beginPath();
        ctx.arc(rp.x, rp.y, r, 0, TAU);
        ctx.stroke();
      }
    }
    if (rp.life > 0.3) {
      const drops = Math.floor(8 * rp.intensity);
      for (let k = 0; k < drops; k++) {
        const a = (k / drops) * TAU + 0.01 * rp.r;
        const d = 2 + Math.random() * 3 * rp.intensity;
        glowDot(ctx, rp.x + Math.cos(a) * rp.r, rp.y + Math.sin(a) * rp.r, 2 * d, [[0, `hsla(${rp.hue}, 100%, 90%, ${0.8 * rp.life})`], [1, "transparent"]]);
      }
    }
    return true;
  });
  glowDot(ctx, w / 2, h / 2, 100 + 150 * s.bass, [[0, `hsla(${H}, 100%, 70%, ${0.2 + 0.4 * s.bass})`], [0.5, `hsla(${H}, 80%, 50%, ${0.1 + 0.2 * s.bass})`], [1, "transparent"]]);
};

const hex2 = (n: number) => Math.max(0, Math.min(255, Math.floor(n))).toString(16).padStart(2, "0");
const rings: Draw<{ values: number[]; rotation: number }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const list = colorList(p.colors, []);
  const colors = list.length > 1 ? list : [list[0] ?? "#00ffff", "#ffffff"];
  const [cx, cy] = [w / 2, h / 2];
  const bins = sample(p.frequencyData, p.frequencyRange, 64, 0, false);
  s.values = s.values.map((v, i) => 0.7 * v + 0.3 * bins[i]);
  const d = mean(s.values);
  s.rotation += 0.002 + 0.01 * d;
  ctx.fillStyle = "rgba(0, 0, 0, 0.2)";
  ctx.fillRect(0, 0, w, h);
  const ro = 0.45 * Math.min(w, h);
  const ri = 0.25 * ro;
  ring(ctx, cx, cy, ri, 1.5 * ro, [[0, colors[0] + "33"], [0.5, colors[0] + "11"], [1, "transparent"]]);
  const depth = (0.9 * (ro - ri)) / 3;
  for (let k = 0; k < 3; k++) {
    const base = ri + ((ro - ri) * k) / 3;
    const factor = 1 - 0.2 * k;
    for (let j = 0; j < 64; j++) {
      const v = s.values[(j + 10 * k) % 64];
      const len = depth * v;
      if (len < 2) continue;
      const a = (j / 64) * TAU + s.rotation + 0.5 * k;
      const half = (0.7 * TAU) / 64 / 2;
      const ci = Math.floor((j / 64) * (colors.length - 1));
      const g = ctx.createLinearGradient(cx + Math.cos(a) * base, cy + Math.sin(a) * base, cx + Math.cos(a) * (base + len), cy + Math.sin(a) * (base + len));
      g.addColorStop(0, colors[ci] + hex2(200 * factor));
      g.addColorStop(1, colors[Math.min(ci + 1, colors.length - 1)] + hex2(255 * factor * v));
      ctx.fillStyle = g;
      ctx.beginPath();
      ctx.arc(cx, cy, base + len, a - half, a + half);
      ctx.arc(cx, cy, base, a + half, a - half, true);
      ctx.closePath();
      ctx.fill();
      if (v > 0.6) {
        ctx.shadowColor = colors[0];
        ctx.shadowBlur = 15 * v;
        ctx.fill();
        ctx.shadowBlur = 0;
      }
    }
  }
  const a = ri * (0.8 + 0.4 * d);
  glowDot(ctx, cx, cy, 1.5 * a, [[0, colors[0] + "aa"], [0.5, colors[0] + "44"], [1, "transparent"]]);
  ball(ctx, cx, cy, a, 0.3 * a, [[0, "#ffffff"], [0.3, colors[0]], [1, colors[0] + "88"]]);
  for (let k = 0; k < 8; k++) {
    const ang = 2 * s.rotation + (TAU * k) / 8;
    const size = 3 + 5 * d;
    glowDot(ctx, cx + Math.cos(ang) * 0.9 * ro, cy + Math.sin(ang) * 0.9 * ro, 3 * size, [[0, "#ffffff"], [0.3, colors[k % colors.length] + "cc"], [1, "transparent"]]);
  }
};

interface Meter {
  level: number;
  peak: number;
  hold: number;
  needles: number[];
}
export function meterStep(m: Meter, target: number) {
  if (target > m.level) m.level += 0.2 * (target - m.level);
  else m.level -= 0.08;
  m.level = Math.max(0, Math.min(1, m.level));
  if (m.level > m.peak) {
    m.peak = m.level;
    m.hold = 45;
  } else if (m.hold > 0) m.hold--;
  else m.peak = Math.max(0, m.peak - 0.015);
}
const MONO = "'Courier New', monospace";
/** Scale labels of a meter and where they sit (0..1). */
export const VU_SCALE: [string, number][] = [
  ["-20", 0],
  ["-10", 0.3],
  ["-5", 0.5],
  ["0", 0.65],
  ["+5", 0.8],
  ["+10", 1],
];
/** The reading under a meter: -60 at rest, else -20..+10 dB. */
export const vuReading = (level: number) => {
  const db = level === 0 ? -60 : Math.round(-20 + 30 * level);
  return `${db > 0 ? "+" : ""}${db} dB`;
};
/** A segment's colour at position p: the primary below 0.6, towards amber up to 0.8, then red. */
export function segmentColor(c: Rgb, p: number): Rgb {
  if (p < 0.6) return c;
  if (p >= 0.8) return [255, 50, 50];
  const u = (p - 0.6) / 0.2;
  return [Math.floor(c[0] + (255 - c[0]) * u), Math.floor(c[1] + (200 - c[1]) * u), Math.floor(c[2] * (1 - u))];
}

const vu: Draw<{ t: number; scan: number; meters: Meter[] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#00ffff"));
  const n = usableBins(p.frequencyData, p.frequencyRange);
  const half = Math.floor(n / 2);
  const targets = [half > 0 ? mean(p.frequencyData, 0, half) / 255 : 0, n - half > 0 ? mean(p.frequencyData, half, n) / 255 : 0];
  s.meters.forEach((m, i) => meterStep(m, targets[i]));
  s.t += 0.016;
  s.scan = (s.scan + 2) % Math.max(1, h);
  const bg = ctx.createLinearGradient(0, 0, 0, h);
  bg.addColorStop(0, "#0a0a15");
  bg.addColorStop(0.5, "#05051a");
  bg.addColorStop(1, "#0a0a15");
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, w, h);
  gridWithScan(ctx, w, h, 40, "rgba(100, 100, 150, 0.1)", s.scan, 50, rgba(c, 0.05));

  const R = Math.min(0.22 * w, 0.35 * h);
  const gap = 0.1 * w;
  const cy = 0.55 * h;
  // The scale runs from lower left over the top to lower right: value angles are measured
  // counter-clockwise with y up, so the canvas (y down) angle is their negative.
  const angle = (f: number) => 1.15 * Math.PI + (-0.15 * Math.PI - 1.15 * Math.PI) * f;
  const at = (cx: number, f: number, r: number): [number, number] => [cx + Math.cos(angle(f)) * r, cy - Math.sin(angle(f)) * r];
  const arc = (cx: number, r: number, f0: number, f1: number, trim = 0) => {
    ctx.beginPath();
    ctx.arc(cx, cy, r, -angle(f0) + trim, -angle(f1) - trim);
  };
  ctx.lineCap = "butt";
  s.meters.forEach((m, i) => {
    const cx = w / 2 + (i === 0 ? -1 : 1) * (R + gap / 2);
    const pulse = 0.8 + 0.2 * Math.sin(3 * s.t) * m.level;
    for (let z = 3; z >= 0; z--) {
      arc(cx, R + 8 * z, 0, 1);
      ctx.strokeStyle = rgba(c, (0.3 - 0.08 * z) * pulse);
      ctx.lineWidth = 4 - z;
      ctx.stroke();
    }
    arc(cx, R, 0, 1);
    ctx.strokeStyle = "rgba(20, 20, 40, 0.8)";
    ctx.lineWidth = 25;
    ctx.stroke();
    for (let k = 0; k < 20; k++) {
      const pos = k / 20;
      const col = segmentColor(c, pos);
      const strokes: [string, number][] =
        pos <= m.level ? [[rgba(col, 0.5), 30], [rgba(col, 1), 20], ["rgba(255, 255, 255, 0.8)", 8]] : [[rgba(col, 0.15), 20]];
      if (m.peak > 0.05 && Math.abs(pos - m.peak) <= 0.06) strokes.push(["#ffffff", 22], ["rgba(255, 255, 255, 0.5)", 30]);
      for (const [style, width] of strokes) {
        arc(cx, R, pos, pos + 1 / 20, 0.02);
        ctx.strokeStyle = style;
        ctx.lineWidth = width;
        ctx.stroke();
      }
    }
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.font = `bold ${0.12 * R}px ${MONO}`;
    for (const [label, f] of VU_SCALE) {
      ctx.fillStyle = f >= 0.65 ? "#ff4444" : rgba(c, 0.9);
      ctx.fillText(label, ...at(cx, f, R + 35));
    }

    m.needles.push(m.level);
    if (m.needles.length > 8) m.needles.shift();
    ctx.lineCap = "round";
    m.needles.forEach((f, k) => {
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(...at(cx, f, 0.95 * R));
      ctx.strokeStyle = rgba(c, (0.3 * k) / m.needles.length);
      ctx.lineWidth = 2 + (2 * k) / m.needles.length;
      ctx.stroke();
    });
    const tip = at(cx, m.level, 0.95 * R);
    const needle = (style: string, width: number) => {
      ctx.beginPath();
      ctx.moveTo(cx, cy);
      ctx.lineTo(...tip);
      ctx.strokeStyle = style;
      ctx.lineWidth = width;
      ctx.stroke();
    };
    for (let z = 3; z >= 0; z--) needle(rgba(c, 0.4 - 0.1 * z), 12 - 2 * z);
    needle("#ffffff", 3);
    glowDot(ctx, tip[0], tip[1], 15, [[0, "#ffffff"], [0.4, rgba(c, 0.6)], [1, "transparent"]]);
    glowDot(ctx, cx, cy, 25, [[0, rgba(c, 0.6)], [1, "transparent"]]);
    glowDot(ctx, cx, cy, 12, [[0, rgba(c, 1)], [1, rgba(c, 1)]]);
    glowDot(ctx, cx, cy, 8, [[0, "#ffffff"], [1, "#ffffff"]]);

    ctx.shadowColor = rgba(c, 1);
    ctx.shadowBlur = 20;
    ctx.fillStyle = rgba(c, 1);
    ctx.font = `bold ${0.25 * R}px ${MONO}`;
    ctx.fillText(i === 0 ? "L" : "R", cx, cy + 0.5 * R);
    const hot = m.level > 0.7;
    ctx.shadowColor = hot ? "#ff4444" : rgba(c, 1);
    ctx.shadowBlur = 10;
    ctx.fillStyle = hot ? "#ff4444" : rgba(c, 1);
    ctx.font = `bold ${0.15 * R}px ${MONO}`;
    ctx.fillText(vuReading(m.level), cx, cy + 0.7 * R);
    ctx.shadowBlur = 0;

    const lit = m.peak > 0.7;
    const lampY = cy - R - 20;
    if (lit) glowDot(ctx, cx, lampY, 20, [[0, "rgba(255, 0, 0, 0.6)"], [1, "transparent"]]);
    ctx.beginPath();
    ctx.arc(cx, lampY, 6, 0, TAU);
    ctx.fillStyle = lit ? "#ff3333" : "#331111";
    ctx.fill();
    ctx.strokeStyle = lit ? "#ff6666" : "#222";
    ctx.lineWidth = 1.5;
    ctx.stroke();
    ctx.font = `bold ${0.08 * R}px ${MONO}`;
    ctx.fillStyle = lit ? "#ff4444" : "#444";
    ctx.fillText("PEAK", cx, lampY + 20);
  });
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.font = `bold ${0.05 * Math.min(w, h)}px ${MONO}`;
  ctx.shadowColor = rgba(c, 1);
  ctx.shadowBlur = 20;
  ctx.fillStyle = rgba(c, 1);
  ctx.fillText("// AUDIO LEVEL //", w / 2, 0.12 * h);
  ctx.shadowBlur = 0;
  corners(ctx, w, h, 20, 30, c, 0.5);
};

export function DotMatrixRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ phase: 0, cells: new Array(32 * 18).fill(0) }), dotMatrix);
}
export function PolygonMorphRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ rotation: 0, shapes: [] as [number, number][][] }), polygon);
}
export function WaterRipplesRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ bass: 0, last: 0, list: [] as Ripple[] }), ripples);
}
export function SpectrumRingsRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ values: new Array(64).fill(0), rotation: 0 }), rings);
}
export function VuMetersRenderer(props: RendererProps) {
  const meter = (): Meter => ({ level: 0, peak: 0, hold: 0, needles: [] });
  return useCanvasLoop(props, () => ({ t: 0, scan: 0, meters: [meter(), meter()] }), vu);
}
