// A wallet minted with an owner is swept with the owner's key, which the backend holds only once
// the user has stored it; saying so where a sweep is offered spares typing everything first.
import type { Wisp } from "./records";

type KeyedWisp = Pick<Wisp, "name" | "wallet_owner_pubkey" | "recipient_address">;

/** True when sweeping `wisp`'s wallet needs an owner key that is not stored. */
export function sweepNeedsOwnerKey(wisp: Omit<KeyedWisp, "name">, addressesWithKeys: readonly string[]): boolean {
  return Boolean(wisp.wallet_owner_pubkey) && !addressesWithKeys.includes(wisp.recipient_address ?? "");
}

/** Where the key is stored, in the words of the screens that store it. The key is kept under the
 * wisp's NFT address, so a wisp not minted yet has nowhere to keep it. */
export const STORE_KEY_HOW = 'Store it with "Private Key" on the back of the wisp\'s card (🔄 flips it), or "🔐 Wallet Security" in the Wallets tab.';
export const NO_KEY_BEFORE_MINT = "It is kept with the wisp's NFT, so it can be stored once the wisp is minted; until then send its funds with your linked wallet (📤 Send in the Wallets tab).";

/** How to store the key of each of `wisps`, each way said once. */
export function storeOwnerKeyHow(wisps: readonly Pick<KeyedWisp, "recipient_address">[]): string {
  const ways = new Set(wisps.map((w) => (w.recipient_address ? STORE_KEY_HOW : NO_KEY_BEFORE_MINT)));
  return [...ways].join(" ");
}

/** What a sweep offer says about a wallet while its owner key is missing. */
export function ownerKeyNotice(wisp: KeyedWisp): string {
  return `Sweeping ${wisp.name}'s wallet needs its owner key, which is not stored. ${storeOwnerKeyHow([wisp])}`;
}
