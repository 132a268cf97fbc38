import { useEffect, useRef, useState } from "react";
import { cx } from "../../shared/cx";
import { genderMark, type VoiceLibrary } from "../choices/voiceTables";
import { VOICE_HINTS, wizardVoiceGroups, wizardVoiceName } from "./wizardChoices";

interface VoicePickerProps {
  provider: string;
  value: string;
  library: VoiceLibrary;
  onChange: (value: string) => void;
}

/** The voice button with its drop-down of the provider's voices, closed by a click outside it. */
export function VoicePicker({ provider, value, library, onChange }: VoicePickerProps) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);
  const groups = wizardVoiceGroups(provider, library);
  const empty = provider === "custom" && Object.keys(library).length === 0;
  return (
    <div ref={box} className="relative flex flex-col gap-1">
      <span className="text-sm text-secondary">Voice</span>
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="glass-input cursor-pointer px-3 py-2 text-left text-primary"
      >
        {wizardVoiceName(value, library)}
        {value ? genderMark(value) : ""}
      </button>
      {open && (
        // In the flow, not floating: the wizard's dialog scrolls, and would cut a floating list off.
        <div
          role="listbox"
          aria-label="Voices"
          ref={(el) => el?.scrollIntoView?.({ block: "nearest" })}
          className="mt-1 max-h-64 w-full overflow-y-auto rounded-lg border border-glass-border bg-secondary p-1"
        >
          {empty && <p className="p-2 text-sm text-tertiary">No custom voices yet. Create one in Settings → Custom Voices.</p>}
          {groups.map((g, i) => (
            <div key={g.title ?? i}>
              {g.title && <p className="px-2 pt-2 text-xs font-semibold text-tertiary">{g.title}</p>}
              {g.voices.map((v) => (
                <button
                  key={v.value}
                  type="button"
                  role="option"
                  aria-selected={v.value === value}
                  onClick={() => {
                    onChange(v.value);
                    setOpen(false);
                  }}
                  className={cx("block w-full cursor-pointer rounded px-2 py-1 text-left text-sm hover:bg-tertiary", v.value === value ? "text-accent-primary" : "text-primary")}
                >
                  {v.label}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
      <p className="text-xs text-tertiary">{VOICE_HINTS[provider]}</p>
    </div>
  );
}
