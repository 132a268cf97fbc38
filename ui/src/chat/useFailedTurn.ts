import { useEffect, useRef, useState } from "react";
import { chatApi } from "./api";
import { useChatMessageStore } from "./messageStore";

/**
 * The error under a conversation with one wisp, and a failed turn's way back: Retry sends the same
 * words again, Discard forgets the turn. Either first removes the block the failed turn left
 * behind, when it left one, and then the turn from the list.
 */
export function useFailedTurn(wispId: string | null, userId: string | null) {
  const [error, setError] = useState<string | null>(null);
  const [retryText, setRetryText] = useState<string | null>(null);
  // Whether the failed turn left a block behind: only then does Retry or Discard remove one.
  const wroteBlock = useRef(false);
  const store = useChatMessageStore.getState;

  useEffect(() => {
    setError(null);
    setRetryText(null);
  }, [wispId]);

  const clear = () => {
    setError(null);
    setRetryText(null);
  };

  const removeFailedTurn = () => {
    if (!wispId) return;
    const list = store().getMessages(wispId);
    const lastUser = list.map((m) => m.sender).lastIndexOf("user");
    if (lastUser < 0) return;
    store().clearMessages(wispId);
    list.slice(0, lastUser).forEach((m) => store().addMessage(wispId, m));
  };

  const discardBlockIfWritten = async (): Promise<boolean> => {
    if (!wroteBlock.current || !wispId || !userId) return true;
    const answer = await chatApi.now.discardLastBlock(wispId);
    wroteBlock.current = false;
    if (answer?.success !== true) {
      console.error("Failed to discard block:", answer?.error);
      return false;
    }
    return true;
  };

  return {
    error,
    setError,
    retryText,
    clear,
    /** The turn failed with `text`; Retry sends `retry` again. */
    fail: (text: string, retry: string, leftBlock: boolean) => {
      setError(text);
      setRetryText(retry);
      wroteBlock.current = leftBlock;
    },
    /** Retry: the failed turn gone, `again` is handed its words. */
    retry: async (again: (text: string) => void) => {
      const text = retryText ?? "";
      await discardBlockIfWritten().catch((err) => console.error("Failed to discard block before retry:", err));
      clear();
      removeFailedTurn();
      again(text);
    },
    discard: async () => {
      const ok = await discardBlockIfWritten().catch(() => false);
      if (ok) removeFailedTurn();
      clear();
    },
  };
}
