// A wallet-link client in the test: it keeps the stored sessions the test gives it, answers the
// pairing with the session the test approves, and lets the test fire the client's events.
import { vi } from "vitest";

interface Session {
  topic: string;
  namespaces: Record<string, { accounts?: string[] }>;
}
type Event = { topic: string; params?: { event?: { name?: string; data?: unknown } } };

export function fakeSignClient() {
  const handlers = new Map<string, (e: Event) => void>();
  let approved: Session | null = null;
  const client = {
    stored: [] as Session[],
    session: { getAll: () => client.stored, delete: vi.fn(async (_topic: string, _reason: unknown) => {}) },
    ping: vi.fn(async (_p: { topic: string }) => {}),
    disconnect: vi.fn(async (_p: { topic: string; reason: unknown }) => {}),
    connect: vi.fn(async (_p: unknown): Promise<{ uri?: string; approval: () => Promise<Session> }> => ({
      uri: "wc:pairing@2",
      approval: async () => {
        if (!approved) throw new Error("Proposal expired");
        return approved;
      },
    })),
    request: vi.fn(async (_p: unknown): Promise<unknown> => null),
    on: (event: string, cb: (e: Event) => void) => void handlers.set(event, cb),
    emit: (event: string, e: Event) => handlers.get(event)?.(e),
    /** The session the wallet gives when it accepts the next pairing. */
    approve: (session: Session) => void (approved = session),
  };
  return client;
}

export type FakeClient = ReturnType<typeof fakeSignClient>;
