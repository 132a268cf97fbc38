// A prepared spend in the backend's text form, paying from a covenant coin and a coin of the
// local wallet's key, for the link's tests.
import { encodeLockingBytecodeP2pkh, hash160, hexToBin, secp256k1 } from "@bitauth/libauth";

export const WALLET_KEY = "11".repeat(32);
const pub = secp256k1.derivePublicKeyCompressed(hexToBin(WALLET_KEY)) as Uint8Array;
export const WALLET_PUB = Array.from(pub, (b) => b.toString(16).padStart(2, "0")).join("");
const hex = (b: Uint8Array) => Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
const bytes = (h: string) => `<Uint8Array: 0x${h}>`;
const bigint = (n: number) => `<bigint: ${n}n>`;

export const OWNER_LOCK = hex(encodeLockingBytecodeP2pkh(hash160(pub)));
const PAYEE_LOCK = "76a914" + "22".repeat(20) + "88ac";

export function preparedText(change: (tx: Record<string, unknown>) => void = () => {}) {
  const covenant = { outpointIndex: 0, outpointTransactionHash: bytes("aa".repeat(32)), sequenceNumber: 4294967295, unlockingBytecode: bytes("5101ac") };
  const funding = { outpointIndex: 1, outpointTransactionHash: bytes("bb".repeat(32)), sequenceNumber: 4294967295, unlockingBytecode: bytes("") };
  const tx: Record<string, unknown> = {
    version: 2,
    inputs: [covenant, funding],
    outputs: [
      { lockingBytecode: bytes(PAYEE_LOCK), valueSatoshis: bigint(7000) },
      {
        lockingBytecode: bytes(OWNER_LOCK),
        valueSatoshis: bigint(1000),
        token: { amount: bigint(0), category: bytes("cc".repeat(32)), nft: { capability: "none", commitment: bytes("0102") } },
      },
    ],
    locktime: 0,
  };
  change(tx);
  const sources = [
    { ...covenant, lockingBytecode: bytes("aa20" + "dd".repeat(32) + "87"), valueSatoshis: bigint(100000) },
    { ...funding, lockingBytecode: bytes(OWNER_LOCK), valueSatoshis: bigint(10000) },
  ];
  return JSON.stringify({ transaction: tx, sourceOutputs: sources, broadcast: false, userPrompt: "Withdraw" });
}
