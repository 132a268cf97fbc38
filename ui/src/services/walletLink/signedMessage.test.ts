import { base64ToBin, binToBase64, hexToBin } from "@bitauth/libauth";
import { describe, expect, it } from "vitest";
import { WALLET_KEY, WALLET_PUB } from "./fixture.test-helper";
import { hashSignedMessage, recoverSignerPublicKey, signMessageWith } from "./signedMessage";
import { keyMatchesAddress } from "./ExternalWalletProvider";

const withFlag = (signature: string, flag: number) => binToBase64(Uint8Array.from([flag, ...base64ToBin(signature).slice(1)]));

describe("signed messages", () => {
  it("recovers the signer's compressed key whichever flag range the wallet used", async () => {
    const signature = await signMessageWith(hexToBin(WALLET_KEY), "Wisps identity verification: bitcoincash:q");
    const flag = base64ToBin(signature)[0];
    for (const f of [flag, flag - 4]) {
      expect(await recoverSignerPublicKey("Wisps identity verification: bitcoincash:q", withFlag(signature, f))).toBe(WALLET_PUB);
    }
    expect(await recoverSignerPublicKey("another message", signature)).not.toBe(WALLET_PUB);
  });

  it.each([
    [binToBase64(new Uint8Array(64)), "Invalid signature length: expected 65 bytes, got 64"],
    [binToBase64(Uint8Array.from([35, ...new Uint8Array(64)])), "Invalid recovery flag: 35 (expected 27-34)"],
    [binToBase64(Uint8Array.from([26, ...new Uint8Array(64)])), "Invalid recovery flag: 26 (expected 27-34)"],
  ])("refuses a bad signature", async (signature, message) => {
    await expect(recoverSignerPublicKey("m", signature)).rejects.toThrow(message);
  });

  it("writes long message lengths as a three-byte varint and refuses the longest", async () => {
    const sha = async (bytes: Uint8Array<ArrayBuffer>) => new Uint8Array(await crypto.subtle.digest("SHA-256", await crypto.subtle.digest("SHA-256", bytes)));
    const prefix = new TextEncoder().encode("\x18Bitcoin Signed Message:\n");
    const body = new TextEncoder().encode("a".repeat(253));
    expect(await hashSignedMessage("a".repeat(253))).toEqual(await sha(Uint8Array.from([...prefix, 253, 253, 0, ...body])));
    await expect(hashSignedMessage("a".repeat(65536))).rejects.toThrow("Varint too large: 65536");
  });

  it.each([
    [WALLET_PUB, "bitcoincash:qzmylpjqz9c77fqp6n6m7w4zxcjhvmgv6u8kkm6lfv", false],
    ["02" + "00".repeat(32), "bitcoincash:qzmylpjqz9c77fqp6n6m7w4zxcjhvmgv6u8kkm6lfv", false],
    [WALLET_PUB, "not an address", false],
  ])("does not take %s as the key of %s", async (key, address, expected) => {
    expect(await keyMatchesAddress(key, address)).toBe(expected);
  });

  it("takes a key as the key of its own address", async () => {
    const { encodeCashAddress, hash160 } = await import("@bitauth/libauth");
    const own = encodeCashAddress({ prefix: "bitcoincash", type: "p2pkh", payload: hash160(hexToBin(WALLET_PUB)) });
    expect(await keyMatchesAddress(WALLET_PUB, typeof own === "string" ? own : own.address)).toBe(true);
  });
});
