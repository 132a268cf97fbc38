// The social commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

type Credentials = { userId: string; password: string };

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
  // The network conversation still hands these its credentials.
  signHubMessage: (signer: Credentials & { wispId: string }, purpose: "hub-auth" | "block", message: string) =>
    call.plain("sign_hub_message", { ...signer, purpose, message }),
  wispBlocksOf: (credentials: Credentials, wispId: string, limit?: number) =>
    call.plain("get_wisp_blocks", { userId: credentials.userId, wispId, password: credentials.password, ...(limit ? { limit } : {}) }),
}));

export const useSocialApi = socialApi.use;
