import { describe, expect, it } from "vitest";
import { NO_KEY_BEFORE_MINT, STORE_KEY_HOW, storeOwnerKeyHow, sweepNeedsOwnerKey } from "./ownerKey";

const OWNER = "02" + "ab".repeat(32);

describe("owner keys and sweeps", () => {
  it.each([
    ["a wallet the wisp's own key spends", { wallet_owner_pubkey: null, recipient_address: "bitcoincash:zn" }, [], false],
    ["an owner's wallet without its key", { wallet_owner_pubkey: OWNER, recipient_address: "bitcoincash:zn" }, ["bitcoincash:zother"], true],
    ["an owner's wallet with its key", { wallet_owner_pubkey: OWNER, recipient_address: "bitcoincash:zn" }, ["bitcoincash:zn"], false],
    ["an owner's wallet not minted yet", { wallet_owner_pubkey: OWNER, recipient_address: null }, [], true],
  ])("%s: needs the key = %s", (_what, wisp, keys, needed) => {
    expect(sweepNeedsOwnerKey(wisp, keys)).toBe(needed);
  });

  it("says each way of storing a key once, and none that a wisp cannot use", () => {
    const minted = { recipient_address: "bitcoincash:zn" };
    const unminted = { recipient_address: null };
    expect(storeOwnerKeyHow([minted, minted])).toBe(STORE_KEY_HOW);
    expect(storeOwnerKeyHow([unminted])).toBe(NO_KEY_BEFORE_MINT);
    expect(storeOwnerKeyHow([minted, unminted, minted])).toBe(`${STORE_KEY_HOW} ${NO_KEY_BEFORE_MINT}`);
  });
});
