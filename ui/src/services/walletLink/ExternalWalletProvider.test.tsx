import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { encodeCashAddress, hash160, hexToBin } from "@bitauth/libauth";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PROJECT_ID_KEY } from "./chainPeers";
import { ConnectWalletControl } from "./ConnectWalletControl";
import * as wallet from "./externalWallet";
import { ExternalWalletProvider, useExternalWallet } from "./ExternalWalletProvider";
import { fakeSignClient, type FakeClient } from "./fakeSignClient.test-helper";
import { WALLET_KEY, WALLET_PUB } from "./fixture.test-helper";
import { RETIRED_KEY_STORE } from "./localWallet";
import { WalletLinkSettings } from "./WalletLinkSettings";

const relay = vi.hoisted(() => ({ client: null as unknown }));
vi.mock("@walletconnect/sign-client", () => ({ SignClient: { init: vi.fn(async () => relay.client) } }));

const PROJECT = "0123456789abcdef0123456789abcdef";
const OWN = (() => {
  const a = encodeCashAddress({ prefix: "bitcoincash", type: "p2pkh", payload: hash160(hexToBin(WALLET_PUB)) });
  return typeof a === "string" ? a : a.address;
})();
const bch = (topic: string, address: string) => ({ topic, namespaces: { bch: { accounts: [`bch:${address}`] } } });
let client: FakeClient;

beforeEach(() => {
  localStorage.clear();
  wallet.resetExternalWallet();
  client = fakeSignClient();
  relay.client = client;
});
afterEach(() => void delete window.__WISPS_TEST_WALLET__);

const inProvider = ({ children }: { children: ReactNode }) => <ExternalWalletProvider>{children}</ExternalWalletProvider>;

describe("which wallet answers", () => {
  it("without a project id or a test wallet, pairing names the missing setting and where to set it", async () => {
    await expect(wallet.connect()).rejects.toThrow("No WalletConnect project ID is set. Enter one in Settings → 🔗 Wallet Link");
    expect(wallet.getAllSessions()).toEqual([]);
  });

  it("never keeps a wallet key in the page's storage, and takes a project id set later at once", async () => {
    localStorage.setItem(RETIRED_KEY_STORE, JSON.stringify({ key: WALLET_KEY }));
    await expect(wallet.connect()).rejects.toThrow("No WalletConnect project ID");
    expect(localStorage.getItem(RETIRED_KEY_STORE)).toBeNull();
    localStorage.setItem(PROJECT_ID_KEY, PROJECT);
    client.approve(bch("t1", "bitcoincash:qqrelay"));
    await expect(wallet.connect()).resolves.toEqual({ topic: "t1", address: "bitcoincash:qqrelay" });
  });

  it("uses the test wallet handed to the page, and the relay whenever a project id is set", async () => {
    window.__WISPS_TEST_WALLET__ = { key: WALLET_KEY };
    expect((await wallet.connect()).address).toBe(OWN);
    wallet.resetExternalWallet();
    localStorage.setItem(PROJECT_ID_KEY, PROJECT);
    client.approve(bch("t1", "bitcoincash:qqrelay"));
    expect((await wallet.connect()).address).toBe("bitcoincash:qqrelay");
    expect(localStorage.length).toBe(1);
  });

  it("gives null for tokens and balance when the wallet's request fails, and names a missing session", async () => {
    localStorage.setItem(PROJECT_ID_KEY, PROJECT);
    client.stored = [bch("t1", "bitcoincash:qqone")];
    await wallet.initClient();
    client.request.mockImplementation(async (p) => {
      const method = (p as { request: { method: string } }).request.method;
      if (method === "bch_getBalance_V0") throw new Error("method not supported");
      return { tokens: [] };
    });
    expect(await wallet.getTokens()).toEqual({ tokens: [] });
    expect(await wallet.getBalance()).toBeNull();
    await expect(wallet.getTokens("gone")).rejects.toThrow("No session with topic gone");
  });
});

describe("the provider", () => {
  it("outside a provider stands by: nothing linked, signing gives empty texts", async () => {
    const { result } = renderHook(() => useExternalWallet());
    expect(result.current).toMatchObject({ sessions: [], connected: false, address: null, publicKey: null, connecting: false, error: null });
    expect(result.current.getSessionForWisp(WALLET_PUB)).toBeNull();
    expect(await result.current.signTransactionWith("t", "{}")).toEqual({ signedTransaction: "", signedTransactionHash: "" });
    expect(await result.current.getBalance()).toBeNull();
  });

  it("finds a paired wallet's key, offers its session for that owner key only, and forgets it on disconnect", async () => {
    window.__WISPS_TEST_WALLET__ = { key: WALLET_KEY };
    const { result } = renderHook(() => useExternalWallet(), { wrapper: inProvider });
    await act(() => result.current.connect());
    await vi.waitFor(() => expect(result.current.publicKey).toBe(WALLET_PUB));
    expect(result.current).toMatchObject({ connected: true, address: OWN, publicKeySource: "wallet", error: null, wcUri: null });
    expect(result.current.getSessionForWisp(WALLET_PUB)?.address).toBe(OWN);
    expect(result.current.getSessionForWisp("")).toBeNull();
    expect(result.current.getSessionForWisp("02" + "00".repeat(32))).toBeNull();
    await act(() => result.current.disconnect());
    expect(result.current.sessions).toEqual([]);
  });

  it("recovers the key by a signature only from a wallet paired here, never from a restored one", async () => {
    localStorage.setItem(PROJECT_ID_KEY, PROJECT);
    const { signMessageWith } = await import("./signedMessage");
    client.request.mockImplementation(async (p) => {
      const { method, params } = (p as { request: { method: string; params: { message?: string } } }).request;
      return method === "bch_signMessage" ? signMessageWith(hexToBin(WALLET_KEY), params.message ?? "") : [];
    });
    client.stored = [bch("restored", OWN)];
    client.approve(bch("paired", OWN));
    const { result } = renderHook(() => useExternalWallet(), { wrapper: inProvider });
    await vi.waitFor(() => expect(result.current.sessions).toHaveLength(1));
    await act(() => result.current.connect());
    await vi.waitFor(() => expect(result.current.sessions.find((s) => s.topic === "paired")?.publicKeySource).toBe("recovered"));
    expect(result.current.sessions.find((s) => s.topic === "restored")?.publicKey).toBeUndefined();
    const signed = client.request.mock.calls.filter(([p]) => (p as { request: { method: string } }).request.method === "bch_signMessage");
    expect(signed.map(([p]) => (p as { topic: string }).topic)).toEqual(["paired"]);
    expect((signed[0][0] as { request: { params: unknown } }).request.params).toEqual({
      message: `Wisps identity verification: ${OWN}`,
      userPrompt: "Verify your identity for Wisp creation",
    });
  });

  it.each([
    ["a refusal in the wallet shows nothing", "User rejected the request", null],
    ["another failure is shown", "Proposal expired", "Proposal expired"],
  ])("pairing: %s", async (_what, failure, shown) => {
    localStorage.setItem(PROJECT_ID_KEY, PROJECT);
    client.connect.mockResolvedValue({ uri: "wc:x", approval: async () => Promise.reject(new Error(failure)) });
    const { result } = renderHook(() => useExternalWallet(), { wrapper: inProvider });
    await act(() => result.current.connect());
    expect(result.current).toMatchObject({ error: shown, connecting: false, wcUri: null });
  });
});

describe("the connect control", () => {
  it("compact: counts the wallets, lists them in a drop-down, unlinks one and pairs another", async () => {
    localStorage.setItem(PROJECT_ID_KEY, PROJECT);
    client.stored = [bch("t1", "bitcoincash:qqfirstaddress000000000001"), bch("t2", "bitcoincash:qqsecondaddress00000000002")];
    render(<ConnectWalletControl compact />, { wrapper: inProvider });
    const count = await screen.findByRole("button", { name: "2 Wallets" });
    expect(count.getAttribute("title")).toBe("2 wallet(s) connected");
    fireEvent.click(count);
    expect(screen.getByTitle("bitcoincash:qqfirstaddress000000000001").textContent).toBe("bitcoincash:qqfirs...0001");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Disconnect bitcoincash:qqfirstaddress000000000001" })));
    expect(await screen.findByRole("button", { name: "1 Wallet" })).toBeTruthy();
    client.approve(bch("t3", "bitcoincash:qqthird"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "+ Connect Another" })));
    expect(await screen.findByRole("button", { name: "2 Wallets" })).toBeTruthy();
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("without a project id says so under Connect Wallet", async () => {
    render(<ConnectWalletControl />, { wrapper: inProvider });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Connect Wallet" })));
    expect(screen.getByText(/No WalletConnect project ID is set/)).toBeTruthy();
  });
});

describe("the project id setting", () => {
  it("refuses a malformed id, keeps a good one lower-cased, and removes it when emptied", () => {
    const toast = vi.fn();
    render(<WalletLinkSettings toast={toast} />);
    const field = screen.getByLabelText("WalletConnect project ID");
    fireEvent.change(field, { target: { value: "not-an-id" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByText("A project ID is 32 hexadecimal digits")).toBeTruthy();
    expect(localStorage.getItem(PROJECT_ID_KEY)).toBeNull();
    fireEvent.change(field, { target: { value: ` ${PROJECT.toUpperCase()} ` } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(localStorage.getItem(PROJECT_ID_KEY)).toBe(PROJECT);
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(localStorage.getItem(PROJECT_ID_KEY)).toBeNull();
    expect(toast.mock.calls.map(([m]) => m)).toEqual(["✅ WalletConnect project ID saved", "✅ WalletConnect project ID removed"]);
  });
});
