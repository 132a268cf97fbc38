// The social commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

type Credentials = { userId: string; password: string };

/** Who takes part, as every network conversation command after the session's creation names them. */
export interface Participants {
  localWisps: string;
  remoteConnections: string;
}

export const socialApi = defineApi((call) => ({
  connections: (wispId: string) => call.user("get_connections", { wispId }),
  onlineWisps: () => call.user("get_online_wisps", {}),
  pendingIntroductions: (wispId: string) => call.signed("get_pending_introductions", { wispId }),
  acceptIntroduction: (wispId: string, relayId: string) => call.signed("accept_introduction", { wispId, relayId }),
  rejectIntroduction: (wispId: string, relayId: string) => call.signed("reject_introduction", { wispId, relayId }),
  sendIntroduction: (wispId: string, toCommitment: string, message: string) => call.signed("send_introduction", { wispId, toCommitment, message }),
  evaluateIntroduction: (wispId: string, fromName: string, introMessage: string) => call.signed("evaluate_introduction", { wispId, fromName, introMessage }),
  generateIntroduction: (wispId: string, to: { toCommitment: string; toName: string; toDescription: string }) =>
    call.signed("generate_introduction", { wispId, ...to }),
  // The hub socket logs in and signs with the credentials it was opened with.
  signHubMessage: (signer: Credentials & { wispId: string }, purpose: "hub-auth" | "block", message: string) =>
    call.plain("sign_hub_message", { ...signer, purpose, message }),
  /** A turn's block signed as its wisp, with the signed-in user's credentials as they are now. */
  signBlock: (wispId: string, contentHash: string) => call.signed("sign_hub_message", { wispId, purpose: "block", message: contentHash }),
  /** A wisp's blocks, the latest `limit` of them when given. */
  wispBlocks: (wispId: string, limit?: number) => call.signed("get_wisp_blocks", { wispId, ...(limit ? { limit } : {}) }),
  // The network conversation.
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
