import type { ChatResponse } from "../shared/records";
import { chatApi } from "./api";
import type { Composed } from "./attachments";

/**
 * A turn with attachments: each image described by the wisp (asked `text`, or to describe it),
 * then the text with its documents sent. The answer joins the descriptions and the reply; with
 * no documents the descriptions are the answer. A refused step throws its error.
 */
export async function sendAttached(wispId: string, wispName: string, text: string, composed: Composed): Promise<ChatResponse> {
  const descriptions: string[] = [];
  for (const [i, image] of composed.images.entries()) {
    const n = composed.images.length;
    const question = text.trim() || (n === 1 ? "Please describe this image." : `Please describe image ${i + 1} of ${n}.`);
    const answer = await chatApi.now.analyzeImage(wispId, image.data.split(",")[1] ?? "", question);
    if (!answer?.success || !answer.description) throw answer?.error || `Failed to analyze image ${i + 1}`;
    descriptions.push(n > 1 ? `**Image ${i + 1}:**\n${answer.description}` : answer.description);
  }
  const described = descriptions.join("\n\n");
  if (!composed.hasDocuments) return { success: true, response: described, wisp_name: wispName };
  const answer = await chatApi.now.sendMessage(wispId, composed.text);
  if (!answer?.success || answer.response == null) throw answer?.error || "Failed to get response from wisp";
  return { ...answer, response: described ? `${described}\n\n${answer.response}` : answer.response };
}
