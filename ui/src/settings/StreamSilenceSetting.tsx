import { useState } from "react";

export const SILENCE_KEY = "stream_silence_timeout_ms";
export const SILENCE_EVENT = "stream-settings-changed";
const DEFAULT_MS = 1500;

function stored(): number {
  const value = Number(window.localStorage.getItem(SILENCE_KEY));
  return Number.isFinite(value) && value >= 1000 && value <= 10000 ? value : DEFAULT_MS;
}

/** How long Stream Mode waits after the user stops speaking; the chat view follows each change. */
export function StreamSilenceSetting() {
  const [ms, setMs] = useState(stored);
  return (
    <label className="flex flex-col gap-1 text-sm">
      <div className="flex justify-between">
        <span>Silence timeout</span>
        <span className="font-mono">{(ms / 1000).toFixed(1)}s</span>
      </div>
      <input
        type="range"
        aria-label="Silence timeout"
        min={1000}
        max={10000}
        step={500}
        value={ms}
        onChange={(e) => {
          const value = parseInt(e.target.value, 10);
          setMs(value);
          window.localStorage.setItem(SILENCE_KEY, String(value));
          window.dispatchEvent(new Event(SILENCE_EVENT));
        }}
      />
      <span className="text-xs text-tertiary">How long to wait after you stop speaking before auto-sending in Stream Mode.</span>
    </label>
  );
}
