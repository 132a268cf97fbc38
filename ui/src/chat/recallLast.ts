import type { Wisp } from "../shared/records";
import { useChatMessageStore } from "./messageStore";
import { chatApi } from "./api";

/** A block's time: the backend stamps blocks in seconds; a number above 10^12 is already milliseconds. */
function recalledTime(t: unknown): Date | null {
  if (typeof t === "number") return Number.isFinite(t) ? new Date(t > 1e12 ? t : t * 1000) : null;
  return typeof t === "string" ? new Date(t) : null;
}

export const NOTHING_TO_RECALL = "Nothing to recall yet";
export const RECALL_FAILED = "Could not recall the last context";

/**
 * Puts the wisp's most recent message, or its last session summary, into its conversation.
 * Null when it did; else what to tell the user.
 */
export async function recallLast(wisp: Wisp): Promise<string | null> {
  try {
    const answer = await chatApi.now.recallLastContext(wisp.wisp_id);
    if (answer?.success !== true || typeof answer.content !== "string" || answer.content === "") return NOTHING_TO_RECALL;
    const when = recalledTime(answer.timestamp);
    useChatMessageStore.getState().addMessage(wisp.wisp_id, {
      id: `recalled-${Date.now()}`,
      sender: "wisp",
      wispName: wisp.name,
      content: answer.block_type === "SUMMARY" ? `📋 *Last session summary:*\n\n${answer.content}` : answer.content,
      timestamp: when && !Number.isNaN(when.getTime()) ? when : new Date(),
    });
    return null;
  } catch (err) {
    console.error("Failed to recall last context:", err);
    return RECALL_FAILED;
  }
}
