// The network conversations' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

/** Who takes part, as every conversation command after the session's creation names them. */
export interface Participants {
  localWisps: string;
  remoteConnections: string;
}

export const socialApi = defineApi((call) => ({
  /** A wisp's blocks, the latest `limit` of them when given. */
  wispBlocks: (wispId: string, limit?: number) => call.signed("get_wisp_blocks", { wispId, ...(limit ? { limit } : {}) }),
  createSession: (wispId: string, localWisps: string, remoteCommitments: string) =>
    call.signed("create_p2p_session", { wispId, localWisps, remoteCommitments, topic: "" }),
  startConversation: (sessionId: string, initialPrompt: string, who: Participants) =>
    call.signed("start_p2p_conversation", { sessionId, initialPrompt, ...who }),
  continueConversation: (conversationId: string, sessionId: string, who: Participants) =>
    call.signed("continue_p2p_conversation", { conversationId, sessionId, ...who }),
  injectBlock: (conversationId: string, sessionId: string, blockData: string, fromCommitment: string, who: Participants) =>
    call.signed("inject_p2p_block", { conversationId, sessionId, blockData, fromCommitment, ...who }),
  sendUserMessage: (conversationId: string, sessionId: string, message: string, who: Participants) =>
    call.signed("send_p2p_user_message", { conversationId, sessionId, message, ...who }),
}));

export const useSocialApi = socialApi.use;
export type SocialApi = typeof socialApi.now;
