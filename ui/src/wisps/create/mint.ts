// Minting a new wisp: the backend prepares the mint transaction, the owner's wallet signs it
// and it is broadcast, and the backend completes the wisp with the broadcast's id. A mint whose
// broadcast went out is never prepared (and paid for) again: only its finalisation is retried.
import { BroadcastOutcomeUnknown, type SignedByWallet } from "../../services/walletLink/types";
import { newWispArgs, type NewWispValues } from "../newWisp";
import { errorMessage } from "../../shared/errorText";
import { wispsApi } from "../api";

/** The wizard's form: every choice of a new wisp, each with a value. */
export interface MintForm extends NewWispValues {
  encryptGenesis: boolean;
  generateAvatar: boolean;
  avatarStyle: string;
  avatarFile: string | null;
}

/** A mint that was broadcast but not yet finalised. */
export interface BroadcastMint {
  pendingId: string;
  wispId: string;
  txid: string;
}

export interface MintContext {
  userId: string;
  password: string;
  address: string;
  /** Has the owner's wallet sign and broadcast the prepared transaction. */
  sign(wcTransaction: string): Promise<SignedByWallet>;
  setProgress(text: string): void;
  /** Called as soon as the broadcast went out, before the finalisation is tried. */
  onBroadcast(mint: BroadcastMint): void;
}

export async function finalizeMint(mint: BroadcastMint, ctx: Pick<MintContext, "userId" | "password" | "setProgress">): Promise<string> {
  ctx.setProgress("Finalizing...");
  const wisp = await wispsApi.now.finalizeMint({ userId: ctx.userId, password: ctx.password }, mint.pendingId, mint.txid);
  console.log("[Minting] Wisp created via WC covenant:", wisp?.wisp_id);
  return wisp?.wisp_id ?? mint.wispId;
}

/** Prepares, has the wallet sign and broadcast, and finalises; answers the new wisp's id. */
export async function mintWisp(form: MintForm, ctx: MintContext): Promise<string> {
  ctx.setProgress("Preparing transaction...");
  const prepared = await wispsApi.now.prepareMint({ userId: ctx.userId, password: ctx.password }, { userAddress: ctx.address, ...newWispArgs(form) });
  console.log("[Minting] WC transaction prepared:", prepared?.wisp_id);
  if (!prepared || typeof prepared.pending_id !== "string" || prepared.wc_transaction === undefined || prepared.wc_transaction === null)
    throw new Error("The backend did not prepare a mint transaction");
  const wcTransaction = typeof prepared.wc_transaction === "string" ? prepared.wc_transaction : JSON.stringify(prepared.wc_transaction);

  ctx.setProgress("Approve in your wallet...");
  let signed: SignedByWallet;
  try {
    signed = await ctx.sign(wcTransaction);
  } catch (err) {
    // Perhaps out on the network: kept as broadcast, so a retry finishes it and never pays twice.
    if (err instanceof BroadcastOutcomeUnknown) ctx.onBroadcast({ pendingId: prepared.pending_id, wispId: String(prepared.wisp_id ?? ""), txid: err.txid });
    throw err;
  }
  if (!signed?.signedTransactionHash) throw new Error("Wallet did not return a transaction hash");
  console.log("[Minting] Transaction broadcast:", signed.signedTransactionHash);
  const broadcast = { pendingId: prepared.pending_id, wispId: String(prepared.wisp_id ?? ""), txid: signed.signedTransactionHash };
  ctx.onBroadcast(broadcast);
  return finalizeMint(broadcast, ctx);
}

/** What the wizard shows for a failed mint. */
export function mintErrorText(err: unknown): string {
  if (err instanceof BroadcastOutcomeUnknown) {
    return `The outcome of the mint is unknown: no server confirmed its transaction (TXID ${err.txid}), which may or may not have been sent. Finish Minting completes it once the chain has it; it is not paid for again.`;
  }
  const message = errorMessage(err);
  // The signed transaction's hex goes to the log and a diagnostic file, not on the screen.
  if (message.includes("broadcast failed")) return message.replace(/\n*Full signed tx hex[\s\S]*$/, "");
  if (message.includes("User rejected") || message.includes("USER_REJECTED")) return "Transaction rejected by wallet";
  return `Failed to create Wisp: ${message}`;
}
