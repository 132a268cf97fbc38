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
}));

export const useChatApi = chatApi.use;
