import { useEffect, useRef } from "react";

/** A faint moving backdrop behind the graph: drifting particles and slow pulses. It takes no
 * input, follows its box's size and stops when it goes away. Drawn at a modest rate: it is
 * decoration, and the app should stay light while the view sits open. */
export function NetworkBackdrop() {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const particles = Array.from({ length: 40 }, () => ({ x: Math.random(), y: Math.random(), dx: (Math.random() - 0.5) / 4000, dy: (Math.random() - 0.5) / 4000 }));
    let timer = 0;
    let t = 0;
    const draw = () => {
      // Unseen (its tab hidden, the window minimised): look again now and then, draw nothing.
      if (document.hidden || el.closest("[inert], .invisible")) {
        timer = window.setTimeout(draw, 1000);
        return;
      }
      const { clientWidth: w, clientHeight: h } = el;
      if (el.width !== w || el.height !== h) {
        el.width = w;
        el.height = h;
      }
      ctx.clearRect(0, 0, w, h);
      t += 1;
      const pulse = (Math.sin(t / 20) + 1) / 2;
      ctx.strokeStyle = `rgba(0, 188, 212, ${0.05 + 0.05 * pulse})`;
      ctx.beginPath();
      ctx.arc(w / 2, h / 2, Math.min(w, h) * (0.2 + 0.1 * pulse), 0, Math.PI * 2);
      ctx.stroke();
      ctx.fillStyle = "rgba(180, 124, 255, 0.35)";
      for (const p of particles) {
        p.x = (p.x + p.dx + 1) % 1;
        p.y = (p.y + p.dy + 1) % 1;
        ctx.fillRect(p.x * w, p.y * h, 2, 2);
      }
      timer = window.setTimeout(draw, 100);
    };
    draw();
    return () => window.clearTimeout(timer);
  }, []);
  return <canvas ref={canvas} aria-hidden className="pointer-events-none absolute inset-0 h-full w-full" />;
}
