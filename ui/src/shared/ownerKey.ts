// A wallet minted with an owner is swept with the owner's key, which the backend holds only once
// the user has stored it; saying so where a sweep is offered spares typing everything first.
import type { Wisp } from "./records";

/** True when sweeping `wisp`'s wallet needs an owner key that is not stored. */
export function sweepNeedsOwnerKey(wisp: Pick<Wisp, "wallet_owner_pubkey" | "recipient_address">, addressesWithKeys: readonly string[]): boolean {
  return Boolean(wisp.wallet_owner_pubkey) && !addressesWithKeys.includes(wisp.recipient_address ?? "");
}

/** Where the key is stored, in the words of the screens that store it. */
export const STORE_OWNER_KEY_HOW = 'Store it with "Private Key" on the back of the wisp\'s card (🔄 flips it), or "🔐 Wallet Security" in the Wallets tab.';

/** What a sweep offer says about `name`'s wallet while its owner key is missing. */
export function ownerKeyNotice(name: string): string {
  return `Sweeping ${name}'s wallet needs its owner key, which is not stored. ${STORE_OWNER_KEY_HOW}`;
}
