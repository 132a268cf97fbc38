// Styles 1-4: Classic Bars, Symmetric Bars, Smooth Waveform and Radial Spectrum.
import { hexToRgb, primaryColor, rgba, type Rgb } from "./colors";
import { corners, glowDot, gridWithScan, radialBackground, shift, useCanvasLoop, type Draw, type RendererProps } from "./canvas";
import { mean, sample, usableBins } from "./analysis";

const classic: Draw<{ scan: number; peaks: number[] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#00ffff"));
  s.scan = (s.scan + 1.5) % Math.max(1, h);
  const bg = ctx.createLinearGradient(0, 0, 0, h);
  bg.addColorStop(0, "#0a0a12");
  bg.addColorStop(1, "#050508");
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, w, h);
  gridWithScan(ctx, w, h, 30, rgba(c, 0.07), s.scan, 30, rgba(c, 0.1));
  const values = sample(p.frequencyData, p.frequencyRange, 64);
  const slot = w / 64;
  const gap = Math.max(2, 0.2 * slot);
  values.forEach((v, i) => {
    if (v === 0) {
      s.peaks[i] = Math.max(0, s.peaks[i] - 0.02);
      return;
    }
    s.peaks[i] = v > s.peaks[i] ? v : Math.max(0, s.peaks[i] - 0.01);
    const x = i * slot + gap / 2;
    const bw = slot - gap;
    const bh = v * (h - 40);
    const foot = h - 20;
    const col: Rgb = v > 0.7 ? shift(c, 100, -50, -100) : c;
    for (let z = 3; z >= 0; z--) {
      ctx.fillStyle = rgba(col, (0.15 - 0.04 * z) * v);
      ctx.fillRect(x - 3 * z, foot - bh - 3 * z, bw + 6 * z, bh + 6 * z);
    }
    const body = ctx.createLinearGradient(0, foot, 0, foot - bh);
    body.addColorStop(0, rgba(col, 0.9));
    body.addColorStop(0.5, rgba(shift(col, 50, 50, 50), 1));
    body.addColorStop(1, "rgba(255, 255, 255, 0.9)");
    ctx.fillStyle = body;
    ctx.fillRect(x, foot - bh, bw, bh);
    if (s.peaks[i] > 0.05) {
      ctx.shadowColor = rgba(c, 1);
      ctx.shadowBlur = 10;
      ctx.fillStyle = "#ffffff";
      ctx.fillRect(x, foot - s.peaks[i] * (h - 40) - 3, bw, 3);
      ctx.shadowBlur = 0;
    }
  });
  corners(ctx, w, h, 15, 25, c, 0.5);
};

const symmetric: Draw<{ level: number }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#ff00ff"));
  const n = usableBins(p.frequencyData, p.frequencyRange);
  s.level = 0.9 * s.level + 0.1 * (mean(Array.from(p.frequencyData).slice(0, n)) / 255);
  ctx.fillStyle = "#050510";
  ctx.fillRect(0, 0, w, h);
  ctx.strokeStyle = rgba(c, 0.05);
  for (let y = 0; y < h; y += 20) (ctx.beginPath(), ctx.moveTo(0, y), ctx.lineTo(w, y), ctx.stroke());
  const mid = h / 2;
  const band = ctx.createLinearGradient(0, mid - 50, 0, mid + 50);
  band.addColorStop(0, "transparent");
  band.addColorStop(0.5, rgba(c, 0.2 + 0.5 * s.level));
  band.addColorStop(1, "transparent");
  ctx.fillStyle = band;
  ctx.fillRect(0, mid - 50, w, 100);
  const slot = w / 48;
  const gap = Math.max(3, 0.25 * slot);
  sample(p.frequencyData, p.frequencyRange, 48).forEach((v, i) => {
    if (v === 0) return;
    const x = i * slot + gap / 2;
    const bw = slot - gap;
    const half = v * (h / 2 - 30);
    const col: Rgb = v > 0.6 ? shift(c, 80, -30, 0) : c;
    for (let z = 2; z >= 0; z--) {
      ctx.fillStyle = rgba(col, (0.2 - 0.06 * z) * v);
      ctx.fillRect(x - 2 * z, mid - half - 2 * z, bw + 4 * z, 2 * half + 4 * z);
    }
    for (const dir of [-1, 1]) {
      const g = ctx.createLinearGradient(0, mid, 0, mid + dir * half);
      g.addColorStop(0, "rgba(255, 255, 255, 0.9)");
      g.addColorStop(0.3, rgba(col, 1));
      g.addColorStop(1, rgba(col, 0.7));
      ctx.fillStyle = g;
      ctx.fillRect(x, dir < 0 ? mid - half : mid, bw, half);
    }
    if (v > 0.5) {
      ctx.shadowColor = "#ffffff";
      ctx.shadowBlur = 15;
      ctx.fillStyle = `rgba(255, 255, 255, ${v})`;
      ctx.fillRect(x, mid - half - 4, bw, 4);
      ctx.fillRect(x, mid + half, bw, 4);
      ctx.shadowBlur = 0;
    }
  });
  ctx.strokeStyle = rgba(c, 0.8);
  ctx.lineWidth = 2;
  ctx.shadowColor = rgba(c, 1);
  ctx.shadowBlur = 10;
  ctx.beginPath();
  ctx.moveTo(0, mid);
  ctx.lineTo(w, mid);
  ctx.stroke();
  ctx.shadowBlur = 0;
  corners(ctx, w, h, 15, 20, c, 0.4);
};

const waveform: Draw<{ phase: number; history: number[][] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#00ff88"));
  s.phase += 0.02;
  s.history.unshift(sample(p.frequencyData, p.frequencyRange, 128));
  s.history.length = Math.min(s.history.length, 5);
  radialBackground(ctx, w, h, [[0, "#0a0a15"], [1, "#030308"]], 0.7);
  ctx.strokeStyle = rgba(c, 0.05);
  for (const f of [0.25, 0.5, 0.75]) (ctx.beginPath(), ctx.moveTo(0, f * h), ctx.lineTo(w, f * h), ctx.stroke());
  const path = (values: number[], phase: number) => {
    ctx.beginPath();
    values.forEach((v, k) => {
      const x = (k / 128) * w;
      const y = h / 2 + Math.sin((k / 128) * 4 * Math.PI + phase) * v * 0.35 * h;
      if (k === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    });
  };
  const count = s.history.length;
  for (let j = count - 1; j >= 1; j--) {
    path(s.history[j], s.phase - 0.2 * j);
    ctx.strokeStyle = rgba(c, (1 - j / count) * 0.2);
    ctx.lineWidth = 3 - 0.5 * j;
    ctx.stroke();
  }
  const now = s.history[0];
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (let z = 3; z >= 0; z--) {
    path(now, s.phase);
    ctx.strokeStyle = rgba(c, 0.15 - 0.04 * z);
    ctx.lineWidth = 10 + 6 * z;
    ctx.stroke();
  }
  const line = ctx.createLinearGradient(0, 0, w, 0);
  line.addColorStop(0, rgba(c, 1));
  line.addColorStop(0.5, rgba(shift(c, 80, 80, 80), 1));
  line.addColorStop(1, rgba(c, 1));
  path(now, s.phase);
  ctx.strokeStyle = line;
  ctx.lineWidth = 4;
  ctx.stroke();
  path(now, s.phase);
  ctx.strokeStyle = "rgba(255, 255, 255, 0.7)";
  ctx.lineWidth = 1.5;
  ctx.stroke();
  now.forEach((v, k) => {
    if (k % 6 !== 0 || v <= 0.4) return;
    const x = (k / 128) * w;
    const y = h / 2 + Math.sin((k / 128) * 4 * Math.PI + s.phase) * v * 0.35 * h;
    glowDot(ctx, x, y, 8 * v, [[0, "#ffffff"], [0.3, rgba(c, 1)], [1, "transparent"]]);
  });
  corners(ctx, w, h, 15, 20, c, 0.4);
};

const radial: Draw<{ rotation: number; peaks: number[] }> = (ctx, p, s) => {
  const { width: w, height: h } = p;
  const c = hexToRgb(primaryColor(p.colors, "#00ffff"));
  const small = Math.min(w, h);
  const r0 = 0.12 * small;
  const len = 0.35 * small;
  const cx = w / 2;
  const cy = h / 2;
  s.rotation += 0.003;
  radialBackground(ctx, w, h, [[0, "#0a0a15"], [1, "#020205"]], 0.7);
  ctx.strokeStyle = rgba(c, 0.06);
  for (let r = r0; r < r0 + len + 20; r += 40) (ctx.beginPath(), ctx.arc(cx, cy, r, 0, Math.PI * 2), ctx.stroke());
  for (let k = 0; k < 12; k++) {
    const a = (k / 12) * Math.PI * 2;
    ctx.beginPath();
    ctx.moveTo(cx + Math.cos(a) * r0, cy + Math.sin(a) * r0);
    ctx.lineTo(cx + Math.cos(a) * (r0 + len + 20), cy + Math.sin(a) * (r0 + len + 20));
    ctx.stroke();
  }
  const raw = sample(p.frequencyData, p.frequencyRange, 72, 2, false);
  raw.forEach((value, i) => {
    s.peaks[i] = value > s.peaks[i] ? value : Math.max(0, s.peaks[i] - 0.015);
    const a = (i / 72) * Math.PI * 2 + s.rotation - Math.PI / 2;
    const [dx, dy] = [Math.cos(a), Math.sin(a)];
    if (s.peaks[i] > 0.05) {
      const pr = r0 + s.peaks[i] * len + 8;
      ctx.shadowColor = rgba(c, 1);
      ctx.shadowBlur = 10;
      glowDot(ctx, cx + dx * pr, cy + dy * pr, 2, [[0, "#ffffff"], [1, "#ffffff"]]);
      ctx.shadowBlur = 0;
    }
    if (value < 0.03) return;
    const end = r0 + value * len;
    const col: Rgb = value > 0.7 ? shift(c, 80, -40, 0) : c;
    ctx.lineCap = "round";
    for (let z = 2; z >= 0; z--) {
      ctx.strokeStyle = rgba(col, (0.15 - 0.05 * z) * value);
      ctx.lineWidth = 6 + 4 * z;
      ctx.beginPath();
      ctx.moveTo(cx + dx * r0, cy + dy * r0);
      ctx.lineTo(cx + dx * end, cy + dy * end);
      ctx.stroke();
    }
    const g = ctx.createLinearGradient(cx + dx * r0, cy + dy * r0, cx + dx * end, cy + dy * end);
    g.addColorStop(0, "rgba(255, 255, 255, 0.9)");
    g.addColorStop(0.3, rgba(col, 1));
    g.addColorStop(1, rgba(col, 0.8));
    ctx.strokeStyle = g;
    ctx.lineWidth = 4;
    ctx.beginPath();
    ctx.moveTo(cx + dx * r0, cy + dy * r0);
    ctx.lineTo(cx + dx * end, cy + dy * end);
    ctx.stroke();
    if (value > 0.6) {
      ctx.shadowColor = "#ffffff";
      ctx.shadowBlur = 15;
      glowDot(ctx, cx + dx * end, cy + dy * end, 4 * value, [[0, `rgba(255, 255, 255, ${value})`], [1, `rgba(255, 255, 255, ${value})`]]);
      ctx.shadowBlur = 0;
    }
  });
  const n = usableBins(p.frequencyData, p.frequencyRange);
  const m = n > 2 ? mean(p.frequencyData, 2, n) / 255 : 0;
  glowDot(ctx, cx, cy, 1.5 * r0, [[0.33, rgba(c, 0.3 + 0.4 * m)], [1, "transparent"]]);
  ctx.shadowColor = rgba(c, 1);
  ctx.shadowBlur = 30 + 20 * m;
  const core = ctx.createRadialGradient(cx - 0.3 * r0, cy - 0.3 * r0, 0, cx, cy, r0);
  core.addColorStop(0, "#ffffff");
  core.addColorStop(0.3, rgba(c, 1));
  core.addColorStop(1, rgba(c, 0.8));
  ctx.fillStyle = core;
  ctx.beginPath();
  ctx.arc(cx, cy, r0, 0, Math.PI * 2);
  ctx.fill();
  ctx.shadowBlur = 0;
  ctx.strokeStyle = "rgba(255, 255, 255, 0.6)";
  ctx.lineWidth = 2;
  ctx.stroke();
  corners(ctx, w, h, 15, 25, c, 0.4);
};

export function ClassicBarsRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ scan: 0, peaks: new Array(64).fill(0) }), classic);
}
export function SymmetricBarsRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ level: 0 }), symmetric);
}
export function SmoothWaveformRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ phase: 0, history: [] as number[][] }), waveform);
}
export function RadialSpectrumRenderer(props: RendererProps) {
  return useCanvasLoop(props, () => ({ rotation: 0, peaks: new Array(72).fill(0) }), radial);
}
