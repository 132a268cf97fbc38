import EmojiPicker, { EmojiStyle, Theme } from "emoji-picker-react";
import { type RefObject, useEffect, useRef, useState } from "react";
import { Button } from "./Button";

/** `text` with `emoji` put in place of the selection `start`..`end`, and where the caret goes after it. */
export function insertAtCaret(text: string, start: number | null, end: number | null, emoji: string): { text: string; caret: number } {
  // Without a known caret (the box never had focus) the emoji goes at the end.
  const from = Math.min(start ?? text.length, text.length);
  const to = Math.max(from, Math.min(end ?? from, text.length));
  return { text: text.slice(0, from) + emoji + text.slice(to), caret: from + emoji.length };
}

/** Puts `emoji` into the text of the box `ref` holds, at its caret, then gives the box the focus and the caret back. */
export function insertEmojiInto(
  ref: RefObject<HTMLTextAreaElement | HTMLInputElement | null>,
  text: string,
  setText: (text: string) => void,
  emoji: string,
) {
  const box = ref.current;
  const next = insertAtCaret(text, box?.selectionStart ?? null, box?.selectionEnd ?? null, emoji);
  setText(next.text);
  // The caret goes back once React has written the new value.
  requestAnimationFrame(() => {
    ref.current?.focus();
    ref.current?.setSelectionRange(next.caret, next.caret);
  });
}

/** "😊" and the picker it opens; a click anywhere outside closes it. */
export function EmojiButton({ onPick, disabled }: { onPick: (emoji: string) => void; disabled?: boolean }) {
  const [open, setOpen] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) setOpen(false);
    };
    const escape = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("mousedown", close);
    document.addEventListener("keydown", escape);
    return () => {
      document.removeEventListener("mousedown", close);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);

  return (
    <div ref={boxRef} className="relative">
      <Button size="sm" variant="ghost" title="Insert emoji" disabled={disabled} onClick={() => setOpen((o) => !o)}>
        😊
      </Button>
      {open && (
        <div className="absolute bottom-full left-0 z-20 mb-2">
          {/* Native glyphs: the picker would otherwise load emoji images from a CDN. */}
          <EmojiPicker
            emojiStyle={EmojiStyle.NATIVE}
            theme={Theme.DARK}
            searchPlaceholder="Search emoji..."
            lazyLoadEmojis
            onEmojiClick={(data) => {
              // Closed once used, so it does not stay over the conversation's next reply.
              setOpen(false);
              onPick(data.emoji);
            }}
          />
        </div>
      )}
    </div>
  );
}
