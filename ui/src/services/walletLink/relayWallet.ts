// The wallet link to the user's own wallet over the WalletConnect relay. The client library is
// bundled with the app and loaded on first use; the relay address and project id are settings.
import type { LinkSession, SignedByWallet, WalletLinkImpl } from "./types";

const CHAIN = "bch:bitcoincash";
export const METHODS = [
  "bch_getAddresses",
  "bch_signTransaction",
  "bch_signMessage",
  "bch_getTokens_V0",
  "bch_getBalance_V0",
  "bch_getChangeLockingBytecode_V0",
];
const METADATA = { name: "Wisps", description: "Wisps desktop", url: "https://wisps.invalid", icons: [] as string[] };

interface WcSession {
  topic: string;
  namespaces: Record<string, { accounts?: string[] }>;
  peer?: { metadata?: { name?: unknown } };
}

/** The linked wallet's entry: its topic, address and, when it names itself, its name. */
function entryOf(session: WcSession, address: string): LinkSession {
  const name = session.peer?.metadata?.name;
  return typeof name === "string" && name.trim() ? { topic: session.topic, address, wallet: name.trim().slice(0, 60) } : { topic: session.topic, address };
}
// The parts of the client this link uses.
interface Client {
  connect(p: unknown): Promise<{ uri?: string; approval: () => Promise<WcSession> }>;
  disconnect(p: { topic: string; reason: { code: number; message: string } }): Promise<void>;
  ping(p: { topic: string }): Promise<void>;
  request<T>(p: { topic: string; chainId: string; request: { method: string; params: unknown } }): Promise<T>;
  session: { getAll(): WcSession[]; delete(topic: string, reason: { code: number; message: string }): Promise<void> };
  on(event: string, cb: (e: { topic: string; params?: { event?: { name?: string; data?: unknown } } }) => void): void;
}

/** "bch:bitcoincash:qq…" gives "bitcoincash:qq…"; an account of fewer than three parts gives none. */
export function sessionAddress(session: WcSession): string | null {
  const parts = (session.namespaces.bch?.accounts?.[0] ?? "").split(":");
  return parts.length >= 3 ? parts.slice(1).join(":") : null;
}

export function createRelayWallet(projectId: string, relayUrl: string): WalletLinkImpl {
  let client: Promise<Client> | null = null;
  const registry = new Map<string, LinkSession>();
  const listeners = new Set<(s: LinkSession[]) => void>();
  const notify = () => listeners.forEach((l) => l([...registry.values()]));
  const reason = (message: string) => ({ code: 6000, message });

  const ensureClient = () =>
    (client ??= create().catch((err) => {
      // A creation that failed (no relay at start) is tried afresh by the next operation.
      client = null;
      throw err;
    }));
  const create = async () => {
      const { SignClient } = await import("@walletconnect/sign-client");
      const c = (await SignClient.init({ projectId, relayUrl, metadata: METADATA })) as unknown as Client;
      for (const s of c.session.getAll().filter((x) => x.namespaces.bch)) {
        try {
          await c.ping({ topic: s.topic });
          const address = sessionAddress(s);
          if (address) registry.set(s.topic, entryOf(s, address));
        } catch {
          console.log("[WC] Stale session detected, cleaning up:", s.topic);
          await c.disconnect({ topic: s.topic, reason: reason("Stale session cleanup") }).catch(() => c.session.delete(s.topic, reason("Stale session cleanup")).catch(() => {}));
        }
      }
      if (registry.size > 0) notify();
      c.on("session_delete", ({ topic }) => {
        if (registry.delete(topic)) notify();
      });
      c.on("session_event", ({ topic, params }) => {
        const entry = registry.get(topic);
        const data = params?.event?.data;
        if (!entry || params?.event?.name !== "addressesChanged" || !Array.isArray(data) || data.length === 0) return;
        const first = typeof data[0] === "string" ? data[0] : (data[0] as { address?: unknown })?.address;
        if (typeof first === "string" && first) {
          registry.set(topic, { ...entry, address: first });
          notify();
        }
      });
      return c;
  };

  const find = (topic?: string) => {
    const s = topic ? registry.get(topic) : registry.values().next().value;
    if (!s) throw new Error(topic ? `No session with topic ${topic}` : "No wallet connected");
    return s;
  };
  const request = async <T>(topic: string, method: string, params: unknown) =>
    (await ensureClient()).request<T>({ topic, chainId: CHAIN, request: { method, params } });

  return {
    async init() {
      await ensureClient();
    },
    async connect(onUri) {
      const c = await ensureClient();
      const { uri, approval } = await c.connect({ requiredNamespaces: { bch: { chains: [CHAIN], methods: METHODS, events: ["addressesChanged"] } } });
      if (!uri) throw new Error("Failed to generate WalletConnect URI");
      onUri?.(uri);
      const session = await approval();
      const address = sessionAddress(session);
      if (!address) throw new Error("Wallet did not provide a BCH address");
      const entry = entryOf(session, address);
      registry.set(session.topic, entry);
      notify();
      return entry;
    },
    async disconnect(topic) {
      if (!client || !registry.has(topic)) return;
      await (await client).disconnect({ topic, reason: reason("User disconnected") }).catch(() => {});
      registry.delete(topic);
      notify();
    },
    sessions: () => [...registry.values()],
    onSessionsChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async getAddresses(topic) {
      const s = find(topic);
      try {
        const answer = await request<unknown>(s.topic, "bch_getAddresses", {});
        if (Array.isArray(answer)) return answer;
        const list = (answer as { addresses?: unknown })?.addresses;
        return Array.isArray(list) ? list : [];
      } catch {
        return [];
      }
    },
    async signMessage(message, userPrompt, topic) {
      return request<string>(find(topic).topic, "bch_signMessage", { message, userPrompt });
    },
    async signTransaction(params, topic) {
      const s = find(topic);
      return request<SignedByWallet>(s.topic, "bch_signTransaction", JSON.parse(params));
    },
    async query(method, topic) {
      return request<unknown>(find(topic).topic, method, {});
    },
  };
}
