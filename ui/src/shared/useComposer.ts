import { useRef, useState, type KeyboardEvent } from "react";
import { insertEmojiInto } from "./EmojiButton";

/**
 * The text box a conversation is typed into: its text, the box itself (for focus and the caret),
 * an emoji put in at the caret, and Enter (without Shift) as the key that sends.
 */
export function useComposer() {
  const [input, setInput] = useState("");
  const inputRef = useRef<HTMLTextAreaElement>(null);
  return {
    input,
    setInput,
    inputRef,
    insertEmoji: (emoji: string) => insertEmojiInto(inputRef, input, setInput, emoji),
    /** A key handler for the box: Enter runs `send`, Shift+Enter starts a new line. */
    enterSends: (send: () => void) => (e: KeyboardEvent<HTMLTextAreaElement>) => {
      if (e.key === "Enter" && !e.shiftKey) {
        e.preventDefault();
        send();
      }
    },
  };
}
