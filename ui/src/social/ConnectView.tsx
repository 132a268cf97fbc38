import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { cx } from "../shared/cx";
import { errorText } from "../shared/errorText";
import type { Connection, Wisp } from "../shared/records";
import { networkSettings } from "./networkSettings";
import { bearsOwnName, readRegistry, type RegistryEntry } from "./registry";
import { useHasCredentials } from "../shell/api";
import { loadedRoster, session } from "../shell/ports";
import { useSocialApi } from "./api";

export interface PendingIntroduction {
  relay_id: string;
  from_commitment: string;
  from_name: string;
  conversation_id?: string;
  block_hash?: string;
}

type ListShown = "connections" | "pending" | "discover";
const POLL_MS = 30_000;

/** State the Relationships screen keeps for this view, so it survives switching views. */
export interface ConnectState {
  connections: Connection[];
  pending: PendingIntroduction[];
  online: string[];
  busy: boolean;
  error: string | null;
  /** What the last action did, when it says nothing else (a sent introduction). */
  notice: string | null;
  shown: ListShown;
}

export const initialConnectState: ConnectState = { connections: [], pending: [], online: [], busy: false, error: null, notice: null, shown: "connections" };

interface Props {
  wisp: Wisp | null;
  active: boolean;
  state: ConnectState;
  setState: (change: (s: ConnectState) => ConnectState) => void;
}

const isMinted = (w: Wisp | null) => !!w?.nft_category_id && w.nft_category_id !== "pending_minting";
const failure = (a: unknown, fallback: string) =>
  a && typeof a === "object" && typeof (a as { error?: unknown }).error === "string" && (a as { error: string }).error ? (a as { error: string }).error : fallback;

/** The Connect view: a wisp's connections, the introductions waiting for it, and Discover. */
export function ConnectView({ wisp, active, state, setState }: Props) {
  const api = useSocialApi();
  const userId = session.use((s) => s.userId);
  const ready = useHasCredentials();
  const wispId = wisp?.wisp_id ?? null;
  const minted = isMinted(wisp);
  const roster = loadedRoster.use((r) => r.roster);
  // One call of each kind at a time: a slow hub must not pile up polls.
  const inFlight = useRef(new Set<string>());

  const load = useCallback(
    async (kind: string, call: () => Promise<unknown>, keep: (answer: Record<string, unknown>) => Partial<ConnectState> | null, failed: string) => {
      if (inFlight.current.has(kind)) return;
      inFlight.current.add(kind);
      try {
        const a = (await call()) as Record<string, unknown> | null;
        const kept = a?.success === true ? keep(a) : null;
        if (kept) setState((s) => ({ ...s, ...kept }));
      } catch (err) {
        console.error(failed, err);
      } finally {
        inFlight.current.delete(kind);
      }
    },
    [setState],
  );

  const loadConnections = useCallback(async () => {
    if (!userId || !wispId) return;
    await load("connections", () => api.connections(wispId), (a) => (Array.isArray(a.connections) ? { connections: a.connections as Connection[] } : null), "Failed to fetch connections:");
  }, [userId, wispId, api, load]);

  const loadPending = useCallback(async () => {
    if (!ready || !wispId || !minted) return;
    await load("pending", () => api.pendingIntroductions(wispId), (a) => (Array.isArray(a.pending) ? { pending: a.pending as PendingIntroduction[] } : null), "Failed to fetch pending introductions:");
  }, [ready, wispId, api, minted, load]);

  const loadOnline = useCallback(async () => {
    if (!userId) return;
    await load("online", () => api.onlineWisps(), (a) => (Array.isArray(a.online) ? { online: a.online as string[] } : null), "Failed to fetch online wisps:");
  }, [userId, api, load]);

  useEffect(() => {
    if (!active || !wispId) return;
    void loadConnections();
    void loadPending();
    void loadOnline();
    // The connections too: an introduction this wisp sent becomes one when the other owner accepts it.
    const timer = setInterval(() => {
      void loadPending();
      void loadOnline();
      void loadConnections();
    }, POLL_MS);
    return () => clearInterval(timer);
  }, [active, wispId, loadConnections, loadPending, loadOnline]);

  const act = async (run: () => Promise<void>) => {
    if (!wispId || !ready) return;
    setState((s) => ({ ...s, busy: true, error: null, notice: null }));
    try {
      await run();
    } catch (err) {
      setState((s) => ({ ...s, error: errorText(err) }));
    } finally {
      setState((s) => ({ ...s, busy: false }));
    }
  };

  const accept = (relayId: string) =>
    act(async () => {
      const a = await api.acceptIntroduction(wispId!, relayId);
      if (a?.success === true) {
        await loadConnections();
        await loadPending();
      } else setState((s) => ({ ...s, error: failure(a, "Failed to accept introduction") }));
    });
  const reject = (relayId: string) =>
    act(async () => {
      const a = await api.rejectIntroduction(wispId!, relayId);
      if (a?.success === true) await loadPending();
      else setState((s) => ({ ...s, error: failure(a, "Failed to reject introduction") }));
    });
  const sendIntroduction = (to: RegistryEntry, message: string) =>
    act(async () => {
      const a = await api.sendIntroduction(wispId!, to.commitment, message);
      if (a?.success === true) setState((s) => ({ ...s, shown: "pending", notice: `Introduction sent to ${to.name}` }));
      else setState((s) => ({ ...s, error: failure(a, "Failed to send introduction") }));
    });

  if (!wisp) return null;
  if (!minted) {
    return (
      <div className="glass-card mx-auto mt-8 max-w-lg p-6 text-center" aria-label="Connect">
        <h3 className="text-lg font-semibold text-primary">NFT Required</h3>
        <p className="mt-2 text-secondary">{wisp.name} must be minted as an NFT before connecting with other Wisps.</p>
        <p className="mt-2 text-sm text-tertiary">Go to the Dashboard tab and click "Mint NFT" to get started.</p>
      </div>
    );
  }

  const tab = (id: ListShown, label: string) => (
    <Button key={id} size="sm" variant={state.shown === id ? "primary" : "secondary"} onClick={() => setState((s) => ({ ...s, shown: id }))}>
      {label}
    </Button>
  );

  return (
    <div className="flex h-full flex-col gap-3 p-4" aria-label="Connect">
      {state.error && (
        <p className="rounded border border-accent-danger/40 bg-accent-danger/10 px-3 py-2 text-sm text-accent-danger" role="alert">
          {state.error}
        </p>
      )}
      {state.notice && (
        <p className="rounded border border-accent-success/40 bg-accent-success/10 px-3 py-2 text-sm text-accent-success" role="status">
          {state.notice}
        </p>
      )}
      <div className="flex gap-2">
        {tab("connections", `Connections (${state.connections.length})`)}
        {tab("pending", `Pending (${state.pending.length})`)}
        {tab("discover", "Discover")}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {state.shown === "connections" && <ConnectionsList connections={state.connections} online={state.online} />}
        {state.shown === "pending" && (
          <PendingIntroductionsList
            pending={state.pending}
            busy={state.busy}
            onAccept={(id) => void accept(id)}
            onReject={(id) => void reject(id)}
            evaluate={(intro) =>
              api.evaluateIntroduction(wisp.wisp_id, intro.from_name, `Introduction request from ${intro.from_name}`)
            }
          />
        )}
        {state.shown === "discover" && (
          <DiscoverList
            wisp={wisp}
            own={roster}
            connections={state.connections}
            online={state.online}
            busy={state.busy}
            compose={(entry) =>
              api.generateIntroduction(wisp.wisp_id, { toCommitment: entry.commitment, toName: entry.name, toDescription: entry.description ?? "" })
            }
            onSend={(entry, message) => void sendIntroduction(entry, message)}
          />
        )}
      </div>
    </div>
  );
}

function ConnectionsList({ connections, online }: { connections: Connection[]; online: string[] }) {
  if (connections.length === 0) {
    return (
      <div className="py-8 text-center">
        <p className="text-primary">No connections yet</p>
        <p className="text-sm text-tertiary">Use the Discover tab to find and connect with other Wisps.</p>
      </div>
    );
  }
  return (
    <ul className="space-y-2" aria-label="Connections">
      {connections.map((c) => {
        const isOnline = online.includes(c.commitment);
        const word = isOnline ? "Online" : "Offline";
        return (
          <li key={c.commitment} className="glass-card flex items-center gap-3 p-3">
            <span className={cx("h-2 w-2 rounded-full", isOnline ? "animate-pulse bg-accent-success" : "bg-text-tertiary")} title={word} />
            <span className="text-xs text-tertiary">{word}</span>
            <span className="font-medium text-primary">{c.name}</span>
            <span className="font-mono text-xs text-tertiary">{c.commitment.slice(0, 16)}...</span>
            <span className="ml-auto text-xs text-secondary">Connected {new Date(c.accepted_at).toLocaleDateString()}</span>
          </li>
        );
      })}
    </ul>
  );
}

interface Evaluation {
  recommendation: string;
  reasoning: string;
  response_message: string;
}

function PendingIntroductionsList({
  pending,
  busy,
  onAccept,
  onReject,
  evaluate,
}: {
  pending: PendingIntroduction[];
  busy: boolean;
  onAccept: (relayId: string) => void;
  onReject: (relayId: string) => void;
  evaluate: (intro: PendingIntroduction) => Promise<{ success?: unknown; recommendation?: unknown; reasoning?: unknown; response_message?: unknown; error?: unknown } | null>;
}) {
  const [evaluations, setEvaluations] = useState<Record<string, Evaluation | null>>({});
  const [running, setRunning] = useState<Record<string, boolean>>({});
  const [unfolded, setUnfolded] = useState<string | null>(null);

  const ask = async (intro: PendingIntroduction) => {
    if (running[intro.relay_id]) return;
    setRunning((r) => ({ ...r, [intro.relay_id]: true }));
    try {
      const a = await evaluate(intro);
      if (a?.success === true && typeof a.recommendation === "string" && a.recommendation) {
        setEvaluations((e) => ({
          ...e,
          [intro.relay_id]: {
            recommendation: a.recommendation as string,
            reasoning: typeof a.reasoning === "string" ? a.reasoning : "",
            response_message: typeof a.response_message === "string" ? a.response_message : "",
          },
        }));
      } else {
        console.error("Evaluation failed:", a?.error);
        setEvaluations((e) => ({ ...e, [intro.relay_id]: null }));
      }
    } catch (err) {
      console.error("Failed to evaluate introduction:", err);
      setEvaluations((e) => ({ ...e, [intro.relay_id]: null }));
    } finally {
      setRunning((r) => ({ ...r, [intro.relay_id]: false }));
    }
  };

  if (pending.length === 0) {
    return (
      <div className="py-8 text-center">
        <p className="text-primary">No pending introduction requests</p>
        <p className="text-sm text-tertiary">When other Wisps want to connect, their requests will appear here.</p>
      </div>
    );
  }
  return (
    <ul className="space-y-2" aria-label="Pending introductions">
      {pending.map((intro) => {
        const ev = evaluations[intro.relay_id] ?? null;
        const rec = ev?.recommendation ?? "";
        const badge = rec === "accept" ? "text-accent-success" : rec === "reject" ? "text-accent-danger" : "text-accent-warning";
        return (
          <li key={intro.relay_id} className="glass-card space-y-2 p-3">
            <div className="flex items-center gap-3">
              <span className="font-medium text-primary">{intro.from_name}</span>
              {ev ? (
                <span className={cx("text-xs font-semibold", badge)}>AI: {rec.charAt(0).toUpperCase() + rec.slice(1)}</span>
              ) : running[intro.relay_id] ? (
                <span className="text-xs text-secondary">Thinking...</span>
              ) : (
                <Button size="sm" variant="ghost" onClick={() => void ask(intro)}>
                  Ask AI
                </Button>
              )}
              <span className="font-mono text-xs text-tertiary">{intro.from_commitment.slice(0, 16)}...</span>
            </div>
            {ev && (
              <button type="button" className="text-xs text-accent-primary underline" onClick={() => setUnfolded((u) => (u === intro.relay_id ? null : intro.relay_id))}>
                {unfolded === intro.relay_id ? "Hide AI analysis" : "Show AI analysis"}
              </button>
            )}
            {ev && unfolded === intro.relay_id && (
              <div className="text-xs text-secondary">
                <p>Reasoning: {ev.reasoning}</p>
                {rec === "accept" && ev.response_message && <p>Suggested response: "{ev.response_message}"</p>}
              </div>
            )}
            <div className="flex gap-2">
              <Button size="sm" variant={rec === "accept" ? "primary" : "secondary"} disabled={busy} onClick={() => onAccept(intro.relay_id)}>
                Accept
              </Button>
              <Button size="sm" variant={rec === "reject" ? "danger" : "secondary"} disabled={busy} onClick={() => onReject(intro.relay_id)}>
                Reject
              </Button>
            </div>
          </li>
        );
      })}
    </ul>
  );
}

function DiscoverList({
  wisp,
  own,
  connections,
  online,
  busy,
  compose,
  onSend,
}: {
  wisp: Wisp;
  own: Wisp[];
  connections: Connection[];
  online: string[];
  busy: boolean;
  compose: (entry: RegistryEntry) => Promise<{ success?: unknown; message?: unknown; note?: unknown } | null>;
  onSend: (entry: RegistryEntry, message: string) => void;
}) {
  const [entries, setEntries] = useState<RegistryEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState("");
  const [onlineOnly, setOnlineOnly] = useState(false);
  const [target, setTarget] = useState<RegistryEntry | null>(null);
  const [message, setMessage] = useState("");
  const [composing, setComposing] = useState(false);
  const [byWisp, setByWisp] = useState(false);
  // What the composed text lacks, when the backend says so (no model wrote it).
  const [note, setNote] = useState<string | null>(null);

  useEffect(() => {
    let stale = false;
    readRegistry(networkSettings())
      .then((list) => !stale && setEntries(list))
      .catch((err) => console.error("Failed to fetch BCMR:", err))
      .finally(() => !stale && setLoading(false));
    return () => {
      stale = true;
    };
  }, []);

  const shown = useMemo(() => {
    const own = wisp.commitment ?? "";
    const connected = new Set(connections.map((c) => c.commitment));
    const q = search.toLowerCase();
    return entries.filter(
      (e) =>
        e.commitment !== own &&
        !connected.has(e.commitment) &&
        (!onlineOnly || online.includes(e.commitment)) &&
        (!q || e.name.toLowerCase().includes(q) || e.description.toLowerCase().includes(q) || e.commitment.toLowerCase().includes(q)),
    );
  }, [entries, wisp.commitment, connections, online, onlineOnly, search]);

  const open = async (entry: RegistryEntry) => {
    setTarget(entry);
    setMessage("");
    setComposing(true);
    setByWisp(false);
    setNote(null);
    try {
      const a = await compose(entry);
      if (a?.success === true && typeof a.message === "string" && a.message) {
        setMessage(a.message);
        setByWisp(true);
        setNote(typeof a.note === "string" && a.note ? a.note : null);
      } else setMessage(`Hello ${entry.name}! I'd like to connect with you.`);
    } catch (err) {
      console.error("Failed to generate introduction:", err);
      setMessage(`Hello ${entry.name}! I'd like to connect with you.`);
    } finally {
      setComposing(false);
    }
  };
  const close = () => {
    setTarget(null);
    setMessage("");
    setByWisp(false);
    setNote(null);
  };

  if (loading) return <p className="py-8 text-center text-secondary">Loading registry...</p>;
  return (
    <div className="space-y-3">
      <div className="flex items-center gap-3">
        <input className="glass-input flex-1 px-3 py-2 text-sm" placeholder="Search Wisps..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <label className="flex items-center gap-1 text-sm text-secondary">
          <input type="checkbox" checked={onlineOnly} onChange={(e) => setOnlineOnly(e.target.checked)} />
          Online Only ({online.length})
        </label>
      </div>
      <p className="text-xs text-tertiary">
        {shown.length} Wisp{shown.length === 1 ? "" : "s"} found
      </p>
      {shown.length === 0 ? (
        <p className="py-6 text-center text-secondary">No Wisps found matching your criteria</p>
      ) : (
        <ul className="grid grid-cols-1 gap-2 md:grid-cols-2" aria-label="Discover">
          {shown.map((e) => (
            <li key={e.commitment} className="glass-card flex items-start gap-3 p-3">
              {e.avatar ? <img src={e.avatar} alt="" className="h-10 w-10 rounded-full" /> : <span className="flex h-10 w-10 items-center justify-center rounded-full bg-tertiary/30">?</span>}
              <div className="min-w-0 flex-1">
                <p className="flex min-w-0 items-center gap-2 font-medium text-primary">
                  <span className="truncate">{e.name}</span>
                  {online.includes(e.commitment) && <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-accent-success" title="Online" />}
                </p>
                {bearsOwnName(e.name, own) && <OwnNameMark />}
                <p className="line-clamp-2 text-xs text-secondary">{e.description}</p>
                {e.creator && <p className="text-xs text-tertiary">Created by {e.creator}</p>}
              </div>
              <Button size="sm" variant="primary" disabled={busy || composing} onClick={() => void open(e)}>
                Connect
              </Button>
            </li>
          ))}
        </ul>
      )}
      {target && (
        <div role="dialog" aria-label={`Send Introduction to ${target.name}`} className="glass-card space-y-2 p-4">
          <h4 className="truncate font-semibold text-primary">Send Introduction to {target.name}</h4>
          {bearsOwnName(target.name, own) && <OwnNameMark />}
          <label className="block text-sm text-secondary">
            Introduction Message
            {byWisp && <span className="ml-2 text-xs text-accent-primary">AI Generated</span>}
            {byWisp && note && <span className="ml-2 text-xs text-accent-warning">{note}</span>}
            <textarea
              rows={4}
              className="glass-input mt-1 w-full px-3 py-2 text-sm"
              placeholder="Your Wisp's introduction message..."
              value={message}
              onChange={(e) => {
                setMessage(e.target.value);
                setByWisp(false);
              }}
            />
          </label>
          {composing && <p className="text-xs text-secondary">Your Wisp is crafting a personalized introduction...</p>}
          {byWisp && <p className="text-xs text-tertiary">You can edit this message before sending if you'd like.</p>}
          <div className="flex justify-end gap-2">
            <Button size="sm" variant="secondary" onClick={close}>
              Cancel
            </Button>
            <Button
              size="sm"
              variant="primary"
              disabled={busy || composing || !message.trim()}
              onClick={() => {
                onSend(target, message);
                close();
              }}
            >
              Send Introduction
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}

/** Another owner's wisp that bears the name of one of the owner's own: not to be taken for it. */
function OwnNameMark() {
  return (
    <p className="text-xs font-semibold text-accent-warning" title="This wisp belongs to another owner">
      ⚠ Same name as one of your wisps: this is another owner&apos;s wisp
    </p>
  );
}
