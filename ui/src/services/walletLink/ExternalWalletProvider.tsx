// What screens see of the wallet link: the linked sessions with the public keys found for them,
// pairing and unlinking, and signing through the session that owns a wisp.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { loadLibauth } from "./checkSigned";
import * as wallet from "./externalWallet";
import { recoverSignerPublicKey } from "./signedMessage";
import type { LinkSession, SignedByWallet } from "./types";
import { errorMessage } from "../../shared/errorText";

/** Is `publicKey` the key behind `address`? A key that is not is never used for the session. */
export async function keyMatchesAddress(publicKey: string, address: string): Promise<boolean> {
  if (!/^0[23][0-9a-fA-F]{64}$/.test(publicKey)) return false;
  const la = await loadLibauth();
  const decoded = la.decodeCashAddress(address);
  if (typeof decoded === "string") return false;
  const hash = la.hash160(la.hexToBin(publicKey));
  return decoded.payload.length === 20 && decoded.payload.every((b, i) => b === hash[i]);
}

export interface ExternalWallet {
  sessions: LinkSession[];
  connected: boolean;
  address: string | null;
  publicKey: string | null;
  publicKeySource: LinkSession["publicKeySource"] | null;
  recoveringPubkey: boolean;
  connecting: boolean;
  /** The pairing URI while a pairing waits for the wallet. */
  wcUri: string | null;
  error: string | null;
  connect: () => Promise<void>;
  /** Unlinks every wallet. */
  disconnect: () => Promise<void>;
  disconnectSession: (topic: string) => Promise<void>;
  /** The session whose verified key is the given owner key; null for an empty key or none. */
  getSessionForWisp: (publicKey: string) => LinkSession | null;
  signTransaction: (prepared: string) => Promise<SignedByWallet>;
  signTransactionWith: (topic: string, prepared: string) => Promise<SignedByWallet>;
  signMessage: (message: string, userPrompt: string) => Promise<string>;
  getTokens: () => Promise<unknown>;
  getBalance: () => Promise<unknown>;
}

const STAND_BY: ExternalWallet = {
  sessions: [],
  connected: false,
  address: null,
  publicKey: null,
  publicKeySource: null,
  recoveringPubkey: false,
  connecting: false,
  wcUri: null,
  error: null,
  connect: async () => {},
  disconnect: async () => {},
  disconnectSession: async () => {},
  getSessionForWisp: () => null,
  signTransaction: async () => ({ signedTransaction: "", signedTransactionHash: "" }),
  signTransactionWith: async () => ({ signedTransaction: "", signedTransactionHash: "" }),
  signMessage: async () => "",
  getTokens: async () => null,
  getBalance: async () => null,
};

const Context = createContext<ExternalWallet>(STAND_BY);

export const useExternalWallet = () => useContext(Context);


/** A new list of sessions, each keeping the key found for its topic before. */
function withKnownKeys(before: LinkSession[], next: LinkSession[]): LinkSession[] {
  const known = new Map(before.map((s) => [s.topic, s]));
  return next.map((s) => {
    const k = known.get(s.topic);
    return k?.publicKey ? { ...s, publicKey: k.publicKey, publicKeySource: k.publicKeySource } : { ...s };
  });
}

export function ExternalWalletProvider({ children }: { children: ReactNode }) {
  const [sessions, setSessions] = useState<LinkSession[]>([]);
  const [connecting, setConnecting] = useState(false);
  const [wcUri, setWcUri] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [recoveringPubkey, setRecovering] = useState(false);
  // Each topic's key is looked for once; only wallets paired here may be asked for a signature.
  const tried = useRef(new Set<string>());
  const pairedHere = useRef(new Set<string>());
  // While a pairing waits, its session is not looked at: it may be asked to sign once it is known as paired here.
  const pairing = useRef(false);
  const current = useRef(sessions);
  current.current = sessions;

  useEffect(() => {
    const off = wallet.onSessionsChange((list) => setSessions((before) => withKnownKeys(before, list)));
    const now = wallet.getAllSessions();
    if (now.length > 0) setSessions((before) => withKnownKeys(before, now));
    wallet.initClient().catch(() => {});
    return off;
  }, []);

  const keyOf = useCallback(async (s: LinkSession): Promise<{ key: string; source: "wallet" | "recovered" } | null> => {
    try {
      const entry = (await wallet.getAddresses(s.topic)).find((a) => a.publicKey);
      if (entry?.publicKey) return { key: entry.publicKey, source: "wallet" };
    } catch {
      /* ask for a signature instead, where allowed */
    }
    // Sessions restored from an earlier run are never asked to sign on their own.
    if (!pairedHere.current.has(s.topic)) return null;
    setRecovering(true);
    try {
      const message = `Wisps identity verification: ${s.address}`;
      const signature = await wallet.signMessage(message, "Verify your identity for Wisp creation", s.topic);
      const key = await recoverSignerPublicKey(message, signature);
      return /^0[23][0-9a-f]{64}$/.test(key) ? { key, source: "recovered" } : null;
    } catch {
      return null;
    } finally {
      setRecovering(false);
    }
  }, []);

  const discoverKeys = useCallback(async () => {
    if (pairing.current) return;
    for (const s of current.current) {
      if (s.publicKey || tried.current.has(s.topic)) continue;
      tried.current.add(s.topic);
      const found = await keyOf(s);
      if (!found) continue;
      if (!(await keyMatchesAddress(found.key, s.address))) {
        console.warn("[WC] The wallet's public key does not belong to its address; ignored");
        continue;
      }
      const publicKey = found.key.toLowerCase();
      setSessions((list) => list.map((x) => (x.topic === s.topic ? { ...x, publicKey, publicKeySource: found.source } : x)));
    }
  }, [keyOf]);

  useEffect(() => void discoverKeys(), [sessions.length, discoverKeys]);

  const connect = useCallback(async () => {
    setConnecting(true);
    setError(null);
    setWcUri(null);
    pairing.current = true;
    try {
      const session = await wallet.connect((uri) => setWcUri(uri));
      pairedHere.current.add(session.topic);
      setWcUri(null);
    } catch (err) {
      setWcUri(null);
      const message = errorMessage(err);
      // A refusal in the wallet was the user's own choice: nothing to tell.
      if (!message.includes("rejected")) setError(message);
    } finally {
      pairing.current = false;
      setConnecting(false);
      void discoverKeys();
    }
  }, [discoverKeys]);

  const disconnect = useCallback(async () => {
    await wallet.disconnectAll();
    tried.current.clear();
    pairedHere.current.clear();
    setWcUri(null);
  }, []);

  const disconnectSession = useCallback(async (topic: string) => {
    await wallet.disconnectSession(topic);
    tried.current.delete(topic);
    pairedHere.current.delete(topic);
  }, []);

  const value = useMemo<ExternalWallet>(() => {
    const first = sessions[0] ?? null;
    return {
      sessions,
      connected: sessions.length > 0,
      address: first?.address ?? null,
      publicKey: first?.publicKey ?? null,
      publicKeySource: first?.publicKeySource ?? null,
      recoveringPubkey,
      connecting,
      wcUri,
      error,
      connect,
      disconnect,
      disconnectSession,
      getSessionForWisp: (publicKey) => (publicKey ? (sessions.find((s) => s.publicKey === publicKey.toLowerCase()) ?? null) : null),
      signTransaction: (prepared) => wallet.signTransaction(prepared),
      signTransactionWith: (topic, prepared) => wallet.signTransaction(prepared, topic),
      signMessage: (message, userPrompt) => wallet.signMessage(message, userPrompt),
      getTokens: () => wallet.getTokens().catch(() => null),
      getBalance: () => wallet.getBalance().catch(() => null),
    };
  }, [sessions, recoveringPubkey, connecting, wcUri, error, connect, disconnect, disconnectSession]);

  return <Context.Provider value={value}>{children}</Context.Provider>;
}
