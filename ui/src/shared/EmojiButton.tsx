import EmojiPicker, { EmojiStyle, Theme } from "emoji-picker-react";
import { type RefObject, startTransition, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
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

const PICKER_WIDTH = 350;
const PICKER_HEIGHT = 450;
const MARGIN = 8;

/**
 * "😊" and the picker it opens; a click anywhere outside closes it, and so does a change of
 * `closeOn` (the conversation's newest message, say), so the picker never stays over a new reply.
 */
export function EmojiButton({ onPick, disabled, closeOn }: { onPick: (emoji: string) => void; disabled?: boolean; closeOn?: unknown }) {
  const [open, setOpen] = useState(false);
  // The picker takes a while to build: it is built, out of sight, as soon as the pointer or the
  // focus comes to the button, and kept, so the click only shows it. Not before: every
  // conversation view has a button, and pickers built for views nobody uses held tens of MB.
  const [built, setBuilt] = useState(false);
  const prepare = () => {
    if (!built) startTransition(() => setBuilt(true));
  };
  const boxRef = useRef<HTMLDivElement>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  // Over the page, above the button and inside the window: a short window would cut its top.
  const [place, setPlace] = useState({ left: 8, bottom: 8, height: PICKER_HEIGHT });

  useEffect(() => setOpen(false), [closeOn]);

  useEffect(() => {
    if (!open) return;
    pickerRef.current?.querySelector<HTMLInputElement>(".EmojiPickerReact input")?.focus();
    const close = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!boxRef.current?.contains(target) && !pickerRef.current?.contains(target)) setOpen(false);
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
    <div ref={boxRef} className="relative" onPointerEnter={prepare} onFocus={prepare}>
      <Button
        size="sm"
        variant="ghost"
        title="Insert emoji"
        disabled={disabled}
        onClick={(e) => {
          const button = e.currentTarget.getBoundingClientRect();
          setPlace({
            left: Math.max(MARGIN, Math.min(button.left, window.innerWidth - PICKER_WIDTH - MARGIN)),
            bottom: window.innerHeight - button.top + MARGIN,
            height: Math.max(200, Math.min(PICKER_HEIGHT, button.top - 2 * MARGIN)),
          });
          setBuilt(true);
          setOpen((o) => !o);
        }}
      >
        😊
      </Button>
      {(built || open) &&
        createPortal(
          <div
            ref={pickerRef}
            data-open={open}
            aria-hidden={!open}
            inert={!open}
            className={`fixed z-50 ${open ? "" : "pointer-events-none invisible"}`}
            style={{ left: place.left, bottom: place.bottom }}
          >
            {/* Native glyphs: the picker would otherwise load emoji images from a CDN. */}
            <EmojiPicker
              emojiStyle={EmojiStyle.NATIVE}
              theme={Theme.DARK}
              searchPlaceholder="Search emoji..."
              autoFocusSearch={false}
              lazyLoadEmojis
              width={PICKER_WIDTH}
              height={place.height}
              onEmojiClick={(data) => {
                // Closed once used, so it does not stay over the conversation's next reply.
                setOpen(false);
                onPick(data.emoji);
              }}
            />
          </div>,
          document.body,
        )}
    </div>
  );
}
