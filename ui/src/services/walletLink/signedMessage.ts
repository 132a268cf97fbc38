// The Bitcoin signed-message scheme: the hash a wallet signs for a message, and the public key
// behind a wallet's signature, so a wallet that does not say its key can prove it.
import { loadLibauth } from "./checkSigned";
import { toHex } from "./transactionJson";

const PREFIX = "Bitcoin Signed Message:\n";

function varint(n: number): number[] {
  if (n < 253) return [n];
  if (n <= 0xffff) return [253, n & 0xff, n >> 8];
  throw new Error(`Varint too large: ${n}`);
}

export async function hashSignedMessage(message: string): Promise<Uint8Array> {
  const la = await loadLibauth();
  const body = la.utf8ToBin(message);
  const preimage = Uint8Array.from([24, ...la.utf8ToBin(PREFIX), ...varint(body.length), ...body]);
  return la.hash256(preimage);
}

export async function recoverSignerPublicKey(message: string, signature: string): Promise<string> {
  const la = await loadLibauth();
  const bytes = la.base64ToBin(signature);
  if (bytes.length !== 65) throw new Error(`Invalid signature length: expected 65 bytes, got ${bytes.length}`);
  const flag = bytes[0];
  if (flag < 27 || flag > 34) throw new Error(`Invalid recovery flag: ${flag} (expected 27-34)`);
  const key = la.secp256k1.recoverPublicKeyCompressed(bytes.slice(1), ((flag - 27) % 4) as 0 | 1 | 2 | 3, await hashSignedMessage(message));
  if (typeof key === "string") throw new Error(key);
  return toHex(key);
}

/** A signature in the same scheme, as the local wallet gives it. */
export async function signMessageWith(key: Uint8Array, message: string): Promise<string> {
  const la = await loadLibauth();
  const signed = la.secp256k1.signMessageHashRecoverableCompact(key, await hashSignedMessage(message));
  if (typeof signed === "string") throw new Error(signed);
  return la.binToBase64(Uint8Array.from([31 + signed.recoveryId, ...signed.signature]));
}
