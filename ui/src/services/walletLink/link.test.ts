import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { broadcastTransaction, localTxid, type SocketLike } from "./broadcast";
import { checkSignedTransaction } from "./checkSigned";
import { createLocalWallet } from "./localWallet";
import { reviveTransactionJson } from "./transactionJson";
import { WALLET_KEY, preparedText } from "./fixture.test-helper";
import { BroadcastOutcomeUnknown } from "./types";

type Prepared = { transaction: { inputs: Record<string, unknown>[]; outputs: Record<string, unknown>[] } };

async function signed(tamper = false, text = preparedText()) {
  window.__WISPS_TEST_WALLET__ = { key: WALLET_KEY, tamper };
  const wallet = createLocalWallet();
  const session = await wallet.connect();
  return (await wallet.signTransaction(text, session.topic)).signedTransaction;
}

beforeEach(() => localStorage.clear());
afterEach(() => void delete window.__WISPS_TEST_WALLET__);

describe("the local wallet and the check", () => {
  it("signs only its own unsigned input, and the result passes the check", async () => {
    const hex = await signed();
    const { valid, report } = await checkSignedTransaction(hex, reviveTransactionJson(preparedText()) as Prepared);
    expect(report).toContain("In0 (covenant): OK (3 bytes)");
    expect(report).toMatch(/In1 \(P2PKH\): \d+ bytes signed/);
    expect(valid).toBe(true);
  });

  it("refuses a wallet that changed what it signed", async () => {
    const { valid, report } = await checkSignedTransaction(await signed(true), reviveTransactionJson(preparedText()) as Prepared);
    expect(valid).toBe(false);
    expect(report).toContain("Out0 VALUE MISMATCH: signed=8000 orig=7000");
  });

  // Each case changes the prepared side, as if the wallet had signed something else.
  it.each<[string, (tx: Prepared["transaction"]) => void, string]>([
    ["a different payee", (tx) => (tx.outputs[0].lockingBytecode = "<Uint8Array: 0x76a914" + "33".repeat(20) + "88ac>"), "Out0 LOCK MISMATCH"],
    ["one output fewer", (tx) => tx.outputs.pop(), "OUTPUT COUNT MISMATCH: signed=2 orig=1"],
    ["a token amount", (tx) => ((tx.outputs[1].token as Record<string, unknown>).amount = "<bigint: 5n>"), "Out1 TOKEN AMOUNT MISMATCH: signed=0 orig=5"],
    ["a commitment", (tx) => (((tx.outputs[1].token as Record<string, unknown>).nft as Record<string, unknown>).commitment = "<Uint8Array: 0x09>"), "COMMITMENT MISMATCH"],
    ["the covenant's unlocking", (tx) => (tx.inputs[0].unlockingBytecode = "<Uint8Array: 0x51>"), "In0 UNLOCK MISMATCH: signed=3B orig=1B"],
    ["an outpoint", (tx) => (tx.inputs[0].outpointIndex = 3), "In0 OUTPOINT MISMATCH"],
    ["the input count", (tx) => tx.inputs.push({ ...tx.inputs[1] }), "INPUT COUNT MISMATCH: signed=2 orig=3"],
  ])("finds %s", async (_what, change, line) => {
    const hex = await signed();
    const { valid, report } = await checkSignedTransaction(hex, reviveTransactionJson(preparedText(change as never)) as Prepared);
    expect(report).toContain(line);
    expect(valid).toBe(false);
  });

  it.each([
    ["no prepared transaction", async () => checkSignedTransaction(await signed(), undefined), "WARNING: No original transaction for comparison"],
    ["text that is no transaction", async () => checkSignedTransaction("0200", reviveTransactionJson(preparedText()) as Prepared), "Failed to decode signed tx: "],
    ["text that is not hexadecimal", async () => checkSignedTransaction("zz", reviveTransactionJson(preparedText()) as Prepared), "Failed to decode signed tx: "],
  ])("refuses %s", async (_what, run, line) => {
    const { valid, report } = await run();
    expect(valid).toBe(false);
    expect(report).toContain(line);
  });
});

/** An Electrum server in the test: answers the version, then the broadcast as told. */
function electrum(reply: (hex: string) => { result?: unknown; error?: unknown } | "drop" | "garbage" | "silent") {
  const opened: string[] = [];
  const open = (url: string): SocketLike => {
    opened.push(url);
    const s: SocketLike = {
      onopen: null,
      onmessage: null,
      onerror: null,
      onclose: null,
      close: () => {},
      send(data: string) {
        const msg = JSON.parse(data);
        queueMicrotask(() => {
          if (msg.id === 1) return s.onmessage?.({ data: JSON.stringify({ jsonrpc: "2.0", id: 1, result: ["stand-in", "1.4"] }) });
          const r = reply(msg.params[0]);
          if (r === "drop") s.onclose?.();
          else if (r === "garbage") s.onmessage?.({ data: "<html>" });
          else if (r !== "silent") s.onmessage?.({ data: JSON.stringify({ jsonrpc: "2.0", id: 2, ...r }) });
        });
      },
    };
    queueMicrotask(() => s.onopen?.());
    return s;
  };
  return { open, opened };
}

type OpenSocketMaker = () => (url: string) => SocketLike;
/** A server that cannot be reached: the connection fails before anything is sent. */
const unreachable = (): SocketLike => {
  const s: SocketLike = { onopen: null, onmessage: null, onerror: null, onclose: null, close: () => {}, send: () => {} };
  queueMicrotask(() => s.onerror?.());
  return s;
};

describe("broadcast", () => {
  const peers = { electrum: ["ws://one", "ws://two"], explorer: "http://explorer/bitcoin-cash/push/transaction" };
  const explorerDown = vi.fn(async () => ({ ok: false, text: async () => JSON.stringify({ context: { error: "explorer down" } }) }));

  it.each<[string, (hex: string, txid: string) => { result?: unknown; error?: unknown } | "drop" | "garbage", string[]]>([
    ["takes the first server's id when it is the transaction's", (_h, txid) => ({ result: txid }), ["ws://one"]],
    ["counts 'already known' as sent", () => ({ error: { code: 1, message: "transaction already in block chain" } }), ["ws://one"]],
  ])("%s", async (_what, reply, tried) => {
    const hex = await signed();
    const txid = await localTxid(hex);
    const server = electrum((h) => reply(h, txid));
    await expect(broadcastTransaction(hex, peers, server.open, explorerDown)).resolves.toBe(txid);
    expect(server.opened).toEqual(tried);
    expect(explorerDown).not.toHaveBeenCalled();
  });

  it("stops at a refused script: no other server, no explorer", async () => {
    const server = electrum(() => ({ error: { message: "mandatory-script-verify-flag-failed (Signature must be zero)" } }));
    await expect(broadcastTransaction(await signed(), peers, server.open, explorerDown)).rejects.toThrow("mandatory-script");
    expect(server.opened).toEqual(["ws://one"]);
    expect(explorerDown).not.toHaveBeenCalled();
  });

  // Each server was handed the transaction and gave no usable answer: it may be out there.
  it.each<[string, "drop" | "garbage" | { result: unknown }, string]>([
    ["a dropped connection", "drop", "explorer down"],
    ["a reply that is not JSON", "garbage", "Invalid response from ws://two"],
    ["an id that is not 64 characters", { result: "abc" }, "abc"],
    ["a text of 63 characters", { result: "f".repeat(63) }, "f".repeat(63)],
    ["an id of another transaction", { result: "00".repeat(32) }, "but this transaction's id is"],
  ])("after %s on every server, the outcome is unknown, with the clearest reason", async (_what, reply, message) => {
    const server = electrum(() => reply);
    const hex = await signed();
    const outcome = await broadcastTransaction(hex, peers, server.open, explorerDown).catch((e: unknown) => e);
    expect(outcome).toBeInstanceOf(BroadcastOutcomeUnknown);
    expect((outcome as BroadcastOutcomeUnknown).message).toContain(message);
    expect((outcome as BroadcastOutcomeUnknown).txid).toBe(await localTxid(hex));
    expect(server.opened).toEqual(["ws://one", "ws://two"]);
  });

  it.each<[string, OpenSocketMaker, string]>([
    ["every server refused it in words", () => electrum(() => ({ error: { message: "min relay fee not met" } })).open, "min relay fee not met"],
    ["no server could be reached", () => unreachable, "explorer down"],
  ])("fails, with nothing sent, when %s and the explorer refused it", async (_what, open, message) => {
    const outcome = await broadcastTransaction(await signed(), peers, open(), explorerDown).catch((e: unknown) => e);
    expect(outcome).toBeInstanceOf(Error);
    expect(outcome).not.toBeInstanceOf(BroadcastOutcomeUnknown);
    expect((outcome as Error).message).toBe(message);
  });

  it("falls back to the explorer, whose id must be the transaction's too", async () => {
    const hex = await signed();
    const txid = await localTxid(hex);
    const explorer = vi.fn(async (_url: string, body: string) => ({ ok: true, text: async () => JSON.stringify({ data: { transaction_hash: JSON.parse(body).data && txid } }) }));
    await expect(broadcastTransaction(hex, peers, electrum(() => "drop").open, explorer)).resolves.toBe(txid);
    expect(JSON.parse(explorer.mock.calls[0][1])).toEqual({ data: hex });
  });

  it("gives up on a silent server after its time-out", async () => {
    vi.useFakeTimers();
    try {
      const hex = await signed();
      const outcome = broadcastTransaction(hex, { ...peers, electrum: ["ws://one"] }, electrum(() => "silent").open, explorerDown);
      const seen = outcome.catch((e: Error) => e.message);
      await vi.runAllTimersAsync();
      expect(await seen).toBe("explorer down");
    } finally {
      vi.useRealTimers();
    }
  });
});
