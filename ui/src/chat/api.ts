// The conversations' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const chatApi = defineApi((call) => ({
  getWispBlocks: (wispId: string, page: { limit?: number; offset?: number } = {}) => call.signed("get_wisp_blocks", { wispId, ...page }),
  recallLastContext: (wispId: string) => call.signed("recall_last_context", { wispId }),
  contextPreview: (wispId: string) => call.signed("get_context_preview", { wispId }),
  startEventWatcher: (wispId: string) => call.signed("start_event_watcher_cmd", { wispId }),
  stopEventWatcher: (wispId: string) => call.user("stop_event_watcher_cmd", { wispId }),
  /** Stops a watch of a user who has just signed out, whose id the session no longer holds. */
  stopEventWatcherOf: (userId: string, wispId: string) => call.plain("stop_event_watcher_cmd", { userId, wispId }),
  connections: (wispId: string) => call.user("get_connections", { wispId }),
  // The conversation with one wisp.
  sendMessage: (wispId: string, message: string) => call.signed("send_message", { wispId, message }),
  sendMessageStreaming: (wispId: string, message: string) => call.signed("send_message_streaming", { wispId, message }),
  cancelStream: (wispId: string, spokenChars: number) => call.signed("cancel_stream", { wispId, spokenChars }),
  analyzeImage: (wispId: string, imageBase64: string, userMessage: string) => call.signed("analyze_image", { wispId, imageBase64, userMessage }),
  discardLastBlock: (wispId: string) => call.signed("discard_last_block", { wispId }),
  saveImage: (wispId: string, imageUrl: string) => call.user("save_image", { wispId, imageUrl }),
  // The group conversation.
  startGroup: (wispIds: string[], initialPrompt: string) =>
    call.signed("start_multi_wisp_conversation", { wispIdsStr: wispIds.join(","), initialPrompt, conversationMode: "discussion" }),
  continueGroup: (conversationId: string, participantIds: string[]) =>
    call.signed("continue_multi_wisp_conversation", { conversationId, skipTools: false, participantIds: JSON.stringify(participantIds) }),
  injectGroupMessage: (conversationId: string, message: string) => call.signed("inject_multi_wisp_user_message", { conversationId, message }),
}));

export const useChatApi = chatApi.use;
