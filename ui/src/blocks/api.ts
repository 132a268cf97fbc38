// The memory blocks' commands, with the signed-in user's credentials filled in (see shell/api.ts).
import { defineApi } from "../shell/api";

export const blocksApi = defineApi((call) => ({
  wispBlocks: (wispId: string) => call.signed("get_wisp_blocks", { wispId }),
  anchorSession: (wispId: string) => call.signed("anchor_session", { wispId }),
  discardSession: (wispId: string) => call.signed("discard_session", { wispId }),
  /** A block of the session, named by its number and, where the block has a whole-second one, its time. */
  deleteSessionBlock: (wispId: string, blockNumber: number, timestamp?: number) =>
    call.signed("delete_session_block", { wispId, blockNumber, ...(timestamp !== undefined ? { timestamp } : {}) }),
}));

export const useBlocksApi = blocksApi.use;
