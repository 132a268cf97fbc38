import { beforeEach, describe, expect, it, vi } from "vitest";
import { shortAddress } from "./ConnectWalletControl";
import { fakeSignClient, type FakeClient } from "./fakeSignClient.test-helper";
import { createRelayWallet, METHODS, sessionAddress } from "./relayWallet";

const relay = vi.hoisted(() => ({ client: null as unknown, inits: [] as unknown[] }));
vi.mock("@walletconnect/sign-client", () => ({
  SignClient: {
    init: vi.fn(async (options: unknown) => {
      relay.inits.push(options);
      if (!relay.client) throw new Error("relay unreachable");
      return relay.client;
    }),
  },
}));

const PROJECT = "0123456789abcdef0123456789abcdef";
const bch = (topic: string, account: string) => ({ topic, namespaces: { bch: { accounts: [account] } } });
let client: FakeClient;

beforeEach(() => {
  client = fakeSignClient();
  relay.client = client;
  relay.inits = [];
});

describe("wallet link addresses", () => {
  it.each([
    [["bch:bitcoincash:qqabc"], "bitcoincash:qqabc"],
    [["bch:bchtest:qqabc:extra"], "bchtest:qqabc:extra"],
    [["bch:qqabc"], null],
    [[], null],
  ])("a session with accounts %j has the address %j", (accounts, address) => {
    expect(sessionAddress({ topic: "t", namespaces: { bch: { accounts } } })).toBe(address);
  });

  it.each([
    ["bitcoincash:qq12345", "bitcoincash:qq12345"],
    ["bitcoincash:qqabcdefghijklmnopqrstuvwxyz", "bitcoincash:qqabcd...wxyz"],
    ["qqabcdefghijklmnopqrstuvwxyz", "qqabcd...wxyz"],
  ])("shortens %s to %s", (address, short) => {
    expect(shortAddress(address)).toBe(short);
  });
});

describe("the relay link", () => {
  it("creates the client with the project id and keeps only the stored sessions that answer", async () => {
    client.stored = [
      bch("alive", "bch:bitcoincash:qqalive"),
      bch("no-address", "bch:qqshort"),
      bch("stale", "bch:bitcoincash:qqstale"),
      bch("stale-and-stuck", "bch:bitcoincash:qqstuck"),
      { topic: "other-chain", namespaces: { eip155: { accounts: ["eip155:1:0xabc"] } } },
    ];
    client.ping.mockImplementation(async ({ topic }: { topic: string }) => {
      if (topic.startsWith("stale")) throw new Error("no answer");
    });
    client.disconnect.mockImplementation(async ({ topic }: { topic: string }) => {
      if (topic === "stale-and-stuck") throw new Error("relay gone");
    });
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    const seen = vi.fn();
    link.onSessionsChange(seen);
    await link.init();
    expect(relay.inits[0]).toMatchObject({ projectId: PROJECT, relayUrl: "wss://relay.test", metadata: { name: "Wisps" } });
    expect(link.sessions()).toEqual([{ topic: "alive", address: "bitcoincash:qqalive" }]);
    expect(seen).toHaveBeenCalledTimes(1);
    const cleanup = { code: 6000, message: "Stale session cleanup" };
    expect(client.disconnect.mock.calls.map(([a]) => a)).toEqual([
      { topic: "stale", reason: cleanup },
      { topic: "stale-and-stuck", reason: cleanup },
    ]);
    expect(client.session.delete.mock.calls).toEqual([["stale-and-stuck", cleanup]]);
    expect(client.ping.mock.calls.map(([a]) => a.topic)).not.toContain("other-chain");
  });

  it("tries a failed creation again on the next use", async () => {
    relay.client = null;
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    await expect(link.init()).rejects.toThrow("relay unreachable");
    relay.client = client;
    await expect(link.init()).resolves.toBeUndefined();
    expect(relay.inits).toHaveLength(2);
  });

  it("pairs with the six methods and the one event, and registers the session by its address", async () => {
    client.approve(bch("t1", "bch:bitcoincash:qqnew"));
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    const uris: string[] = [];
    await expect(link.connect((u) => uris.push(u))).resolves.toEqual({ topic: "t1", address: "bitcoincash:qqnew" });
    expect(uris).toEqual(["wc:pairing@2"]);
    expect(client.connect.mock.calls[0][0]).toEqual({
      requiredNamespaces: { bch: { chains: ["bch:bitcoincash"], methods: METHODS, events: ["addressesChanged"] } },
    });
    expect(METHODS).toEqual(["bch_getAddresses", "bch_signTransaction", "bch_signMessage", "bch_getTokens_V0", "bch_getBalance_V0", "bch_getChangeLockingBytecode_V0"]);
  });

  it.each([
    ["no pairing URI", (c: FakeClient) => c.connect.mockResolvedValue({ uri: undefined, approval: async () => bch("t", "bch:bitcoincash:q") }), "Failed to generate WalletConnect URI"],
    ["a session without a BCH account", (c: FakeClient) => c.approve(bch("t", "bch:q")), "Wallet did not provide a BCH address"],
    ["a refusal in the wallet", (c: FakeClient) => c.connect.mockResolvedValue({ uri: "wc:x", approval: async () => Promise.reject(new Error("User rejected.")) }), "User rejected."],
  ])("fails a pairing with %s and registers nothing", async (_what, arrange, message) => {
    arrange(client);
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    await expect(link.connect()).rejects.toThrow(message);
    expect(link.sessions()).toEqual([]);
  });

  it("follows the wallet: a changed address, an ended session; an empty change does nothing", async () => {
    client.stored = [bch("t1", "bch:bitcoincash:qqone"), bch("t2", "bch:bitcoincash:qqtwo")];
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    await link.init();
    const seen = vi.fn();
    link.onSessionsChange(seen);
    client.emit("session_event", { topic: "t1", params: { event: { name: "addressesChanged", data: [{ address: "bitcoincash:qqmoved" }] } } });
    client.emit("session_event", { topic: "t2", params: { event: { name: "addressesChanged", data: [] } } });
    client.emit("session_event", { topic: "t2", params: { event: { name: "addressesChanged", data: ["bitcoincash:qqtext"] } } });
    client.emit("session_delete", { topic: "t1" });
    client.emit("session_delete", { topic: "unknown" });
    expect(link.sessions()).toEqual([{ topic: "t2", address: "bitcoincash:qqtext" }]);
    expect(seen).toHaveBeenCalledTimes(3);
  });

  it("unlinks with the user's reason, sends nothing for an unknown topic, and unlinks locally when the relay fails", async () => {
    client.stored = [bch("t1", "bch:bitcoincash:qqone")];
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    await link.init();
    await link.disconnect("unknown");
    expect(client.disconnect).not.toHaveBeenCalled();
    client.disconnect.mockRejectedValue(new Error("relay gone"));
    await link.disconnect("t1");
    expect(client.disconnect.mock.calls[0][0]).toEqual({ topic: "t1", reason: { code: 6000, message: "User disconnected" } });
    expect(link.sessions()).toEqual([]);
  });

  it.each([
    ["a list", [{ address: "bitcoincash:qa", publicKey: "02ab" }], [{ address: "bitcoincash:qa", publicKey: "02ab" }]],
    ["an object with addresses", { addresses: ["bitcoincash:qa"] }, ["bitcoincash:qa"]],
    ["anything else", "bitcoincash:qa", []],
  ])("reads the addresses from %s", async (_what, answer, addresses) => {
    client.stored = [bch("t1", "bch:bitcoincash:qqone")];
    client.request.mockResolvedValue(answer);
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    await link.init();
    expect(await link.getAddresses()).toEqual(addresses);
    expect(client.request.mock.calls[0][0]).toEqual({ topic: "t1", chainId: "bch:bitcoincash", request: { method: "bch_getAddresses", params: {} } });
  });

  it("names the missing session", async () => {
    const link = createRelayWallet(PROJECT, "wss://relay.test");
    await link.init();
    await expect(link.signMessage("m", "p")).rejects.toThrow("No wallet connected");
    await expect(link.query("bch_getTokens_V0", "gone")).rejects.toThrow("No session with topic gone");
  });
});
