// The prepared transaction text: plain JSON for the wallet, and a revived reading for the check,
// where "<Uint8Array: 0x…>" texts become bytes and "<bigint: …n>" texts become big integers.

const BYTES = /^<Uint8Array: 0x([0-9a-fA-F]*)>$/;
const BIGINT = /^<bigint: (\d*)n>$/;

function hexBytes(hex: string): Uint8Array {
  const out = new Uint8Array(Math.floor(hex.length / 2));
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return out;
}

export function reviveTransactionJson(text: string): unknown {
  return JSON.parse(text, (_key, value: unknown) => {
    if (typeof value !== "string") return value;
    const bytes = BYTES.exec(value);
    if (bytes) return hexBytes(bytes[1]);
    const big = BIGINT.exec(value);
    if (big) return BigInt(big[1] || "0");
    return value;
  });
}

export function toHex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function fromHex(hex: string): Uint8Array | null {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) return null;
  return hexBytes(hex);
}
