// The conversations' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const chatApi = defineApi((call) => ({
  sendMessage: (wispId: string, message: string) => call.signed("send_message", { wispId, message }),
  sendMessageStreaming: (wispId: string, message: string) => call.signed("send_message_streaming", { wispId, message }),
  cancelStream: (wispId: string, spokenChars: number) => call.signed("cancel_stream", { wispId, spokenChars }),
  analyzeImage: (wispId: string, imageBase64: string, userMessage: string) => call.signed("analyze_image", { wispId, imageBase64, userMessage }),
  /** The wisp's latest 50 blocks, where its tool calls are read from. */
  recentBlocks: (wispId: string) => call.signed("get_wisp_blocks", { wispId, limit: 50 }),
  discardLastBlock: (wispId: string) => call.signed("discard_last_block", { wispId }),
  saveImage: (wispId: string, imageUrl: string) => call.user("save_image", { wispId, imageUrl }),
  startGroup: (wispIds: string[], initialPrompt: string) =>
    call.signed("start_multi_wisp_conversation", { wispIdsStr: wispIds.join(","), initialPrompt, conversationMode: "discussion" }),
  continueGroup: (conversationId: string, participantIds: string[]) =>
    call.signed("continue_multi_wisp_conversation", { conversationId, skipTools: false, participantIds: JSON.stringify(participantIds) }),
  injectGroupMessage: (conversationId: string, message: string) => call.signed("inject_multi_wisp_user_message", { conversationId, message }),
}));

export const useChatApi = chatApi.use;
