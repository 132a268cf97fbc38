// A wallet that lives in the page, for development mode and tests only: it holds one key of its
// own and really signs, with the same operations as the real wallet link. It signs every
// pay-to-public-key-hash input of its own key that the request leaves unsigned, and nothing else.
//
// Its key is never kept in the page's storage: development mode hands it in at page start from
// the development chain's folder (window.__WISPS_TEST_WALLET__), and tests set it there. Without
// that hand-over there is no test wallet at all, as in a bundle.
import { loadLibauth } from "./checkSigned";
import { signMessageWith } from "./signedMessage";
import { reviveTransactionJson, toHex } from "./transactionJson";
import type { LinkSession, WalletLinkImpl } from "./types";

const SIGHASH_ALL_FORKID = 0x41;
/** How screens name this wallet when it has signed. */
export const TEST_WALLET_NAME = "the development test wallet";

export interface TestWalletHandOver {
  /** The private key, 64 hexadecimal digits; a fresh one is made in memory when absent. */
  key?: string;
  /** Tests only: the wallet changes what it signs, as a hostile wallet would. */
  tamper?: boolean;
}

declare global {
  interface Window {
    __WISPS_TEST_WALLET__?: TestWalletHandOver;
  }
}

/** The test wallet handed to this page, or none (a bundle, or a page without it). */
export function testWalletHandOver(): TestWalletHandOver | null {
  const w = typeof window === "undefined" ? undefined : window.__WISPS_TEST_WALLET__;
  return w && typeof w === "object" ? w : null;
}

/** Where earlier versions kept the test wallet's key in the page's storage; removed wherever found. */
export const RETIRED_KEY_STORE = "wisps.local-wallet";

export function dropStoredWalletKey() {
  try {
    localStorage.removeItem(RETIRED_KEY_STORE);
  } catch {
    /* no storage: nothing kept there either */
  }
}

async function identity() {
  const la = await loadLibauth();
  const handOver = testWalletHandOver();
  if (!handOver) throw new Error("No test wallet in this run");
  if (typeof handOver.key !== "string" || !/^[0-9a-f]{64}$/.test(handOver.key)) handOver.key = toHex(la.generatePrivateKey());
  const key = la.hexToBin(handOver.key);
  const publicKey = la.secp256k1.derivePublicKeyCompressed(key);
  if (typeof publicKey === "string") throw new Error(publicKey);
  const hash = la.hash160(publicKey);
  const address = la.encodeCashAddress({ prefix: "bitcoincash", type: "p2pkh", payload: hash });
  return { la, key, publicKey, hash, address: typeof address === "string" ? address : address.address, tamper: handOver.tamper === true };
}

export function createLocalWallet(): WalletLinkImpl {
  let sessions: LinkSession[] = [];
  const listeners = new Set<(s: LinkSession[]) => void>();
  const notify = () => listeners.forEach((l) => l([...sessions]));
  const find = (topic?: string) => {
    const s = topic ? sessions.find((x) => x.topic === topic) : sessions[0];
    if (!s) throw new Error(topic ? `No session with topic ${topic}` : "No wallet connected");
    return s;
  };
  return {
    async init() {},
    async connect(onUri) {
      const id = await identity();
      const session = { topic: `local-${toHex(id.hash).slice(0, 16)}`, address: id.address, wallet: TEST_WALLET_NAME };
      onUri?.(`wc:local@2?wallet=${id.address}`);
      if (!sessions.some((s) => s.topic === session.topic)) sessions = [...sessions, session];
      notify();
      return session;
    },
    async disconnect(topic) {
      sessions = sessions.filter((s) => s.topic !== topic);
      notify();
    },
    sessions: () => [...sessions],
    onSessionsChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async getAddresses(topic) {
      find(topic);
      const id = await identity();
      return [{ address: id.address, publicKey: toHex(id.publicKey) }];
    },
    async signMessage(message, _prompt, topic) {
      find(topic);
      return signMessageWith((await identity()).key, message);
    },
    async signTransaction(params, topic) {
      find(topic);
      const id = await identity();
      const { la } = id;
      const request = reviveTransactionJson(params) as {
        transaction: { version: number; locktime: number; inputs: { unlockingBytecode: Uint8Array }[]; outputs: { valueSatoshis: bigint }[] };
        sourceOutputs: { lockingBytecode: Uint8Array; valueSatoshis: bigint }[];
      };
      const tx = request.transaction;
      const mine = toHex(la.encodeLockingBytecodeP2pkh(id.hash));
      // Every signature covers the final outputs, so a tampering wallet changes them first.
      if (id.tamper && tx.outputs.length > 0) tx.outputs[0].valueSatoshis += 1000n;
      const signed = tx.inputs.map((input, inputIndex) => {
        const source = request.sourceOutputs[inputIndex];
        if (input.unlockingBytecode.length > 0 || !source || toHex(source.lockingBytecode) !== mine) return input.unlockingBytecode;
        const serialization = la.generateSigningSerializationBCH(
          { inputIndex, sourceOutputs: request.sourceOutputs, transaction: tx } as never,
          { coveredBytecode: source.lockingBytecode, signingSerializationType: Uint8Array.of(SIGHASH_ALL_FORKID) },
        );
        const signature = la.secp256k1.signMessageHashSchnorr(id.key, la.hash256(serialization));
        if (typeof signature === "string") throw new Error(signature);
        const withType = Uint8Array.from([...signature, SIGHASH_ALL_FORKID]);
        return Uint8Array.from([withType.length, ...withType, id.publicKey.length, ...id.publicKey]);
      });
      signed.forEach((u, i) => (tx.inputs[i].unlockingBytecode = u));
      const hex = toHex(la.encodeTransactionBCH(tx as never));
      return { signedTransaction: hex, signedTransactionHash: toHex(la.hashTransactionUiOrder(la.hexToBin(hex))) };
    },
    async query(_method, topic) {
      // It keeps no token or balance book of its own: the request fails, as a wallet's would.
      find(topic);
      throw new Error("The test wallet answers no queries");
    },
  };
}
