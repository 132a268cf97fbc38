import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Card } from "../shared/Card";
import { errorText } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import type { ClearanceProfile, Relationship, TraitDefinition } from "../shared/relationshipRecords";
import { session } from "../shell/ports";
import { useRelationshipsApi } from "./api";
import type { ChartPoint } from "./Charts";
import { ClearanceOverridesModal, ClearanceSelector, type ClearanceTarget } from "./Clearance";
import { profilesInUse } from "./clearance";
import { dateLabel, displayName, shownRelationships, STATUS_GROUPS } from "./logic";
import { RelationshipNetworkView } from "./NetworkView";
import { CardTraits, DetailedMetrics, TrustBars } from "./RelationshipCard";

export type RelationshipsView = "grid" | "network" | "connect";

export interface RelationshipsScreenProps {
  roster: Wisp[];
  /** The first wisp selected in the current tab, if any. */
  selectedWispId: string | null;
  /**
   * The view in which a wisp meets wisps of other owners (with its own notice for a wisp not yet
   * minted); the social screens bring it. It stays mounted while another view is shown, so its
   * lists and choices survive switching views; `shown` says whether it is the one on screen.
   */
  connectView?: (centre: Wisp, shown: boolean) => ReactNode;
}

const timelineKey = (wispId: string, entityId: string) => `${wispId}\u0000${entityId}`;

export function RelationshipsScreen({ roster, selectedWispId, connectView }: RelationshipsScreenProps) {
  const api = useRelationshipsApi();
  const userId = session.use((s) => s.userId);
  // Hiding traits and setting clearances need the master password; reads show less without it.
  const unlocked = session.use((s) => Boolean(s.password));
  const [relationships, setRelationships] = useState<Relationship[]>([]);
  const [loading, setLoading] = useState(false);
  const [view, setView] = useState<RelationshipsView>("grid");
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [detailed, setDetailed] = useState<Set<string>>(new Set());
  const [timelines, setTimelines] = useState<Record<string, ChartPoint[]>>({});
  const [traitDefs, setTraitDefs] = useState<Record<string, TraitDefinition>>({});
  const [loadedProfiles, setLoadedProfiles] = useState<Record<string, ClearanceProfile>>({});
  const [overridesFor, setOverridesFor] = useState<string | null>(null);
  const [hiding, setHiding] = useState<string | null>(null);
  const [hideErrors, setHideErrors] = useState<Record<string, string>>({});
  const timelinesAsked = useRef(new Set<string>());

  const centre = roster.find((w) => w.wisp_id === selectedWispId);
  const shown = useMemo(() => shownRelationships(relationships, centre, roster), [relationships, centre, roster]);
  const profiles = useMemo(() => profilesInUse(loadedProfiles), [loadedProfiles]);

  // The relationships of the selected wisp, again whenever it or the session changes.
  useEffect(() => {
    if (!selectedWispId || !userId) return;
    setLoading(true);
    api
      .relationships(selectedWispId)
      .then((answer) => {
        if (answer?.success === true && Array.isArray(answer.relationships)) setRelationships(answer.relationships);
        else {
          console.error("Failed to load relationships:", answer?.error);
          setRelationships([]);
        }
      })
      .catch((err) => {
        console.error("Exception loading relationships:", err);
        setRelationships([]);
      })
      .finally(() => setLoading(false));
  }, [selectedWispId, userId, api]);

  // Every relationship's timeline, once one is stored for this wisp; an empty or failed one is
  // asked for again when another arrives.
  useEffect(() => {
    if (!selectedWispId || !userId || relationships.length === 0) return;
    for (const r of relationships) {
      if (!r || typeof r.entity_id !== "string") continue;
      const key = timelineKey(selectedWispId, r.entity_id);
      if (timelines[key] || timelinesAsked.current.has(key)) continue;
      timelinesAsked.current.add(key);
      api
        .timeline(selectedWispId, r.entity_id)
        .then((answer) => {
          const points = answer?.success === true && Array.isArray(answer.timeline) ? answer.timeline : [];
          if (points.length === 0) return;
          const chart = points.map((p) => ({ date: dateLabel(Number(p.timestamp) || 0), trust: Number(p.trust) || 0, compatibility: Number(p.compatibility) || 0 }));
          setTimelines((t) => ({ ...t, [key]: chart }));
        })
        .catch((err) => console.error("❌ Exception loading timeline:", err))
        .finally(() => timelinesAsked.current.delete(key));
    }
  }, [selectedWispId, userId, api, relationships, timelines]);

  // Trait definitions and clearance profiles, side by side, whenever the wisp or user changes.
  useEffect(() => {
    if (!selectedWispId || !userId) return;
    Promise.all([
      api.clearanceProfiles(selectedWispId).catch((err) => {
        console.error("Failed to load clearance profiles:", err);
        return null;
      }),
      api.traitDefinitions(selectedWispId).catch(() => null),
    ])
      .then(([profileAnswer, traitAnswer]) => {
        if (profileAnswer?.success === true && profileAnswer.profiles && typeof profileAnswer.profiles === "object") setLoadedProfiles(profileAnswer.profiles);
        if (traitAnswer?.success === true && traitAnswer.traits && typeof traitAnswer.traits === "object") setTraitDefs(traitAnswer.traits);
      })
      .catch((err) => console.error("Failed to load metadata:", err));
  }, [selectedWispId, userId]);

  const patch = (entityId: string, change: Partial<Relationship>) =>
    setRelationships((list) => list.map((r) => (r.entity_id === entityId ? { ...r, ...change } : r)));

  const hideTrait = async (r: Relationship, trait: string) => {
    if (hiding || !selectedWispId || !userId) return;
    setHiding(r.entity_id);
    setHideErrors((e) => ({ ...e, [r.entity_id]: "" }));
    try {
      const answer = await api.hideTrait(selectedWispId, r.entity_id, trait);
      if (answer?.success === true) patch(r.entity_id, { manual_trait_overrides: { ...(r.manual_trait_overrides ?? {}), [trait]: false } });
      else setHideErrors((e) => ({ ...e, [r.entity_id]: answer?.error || "The trait could not be hidden" }));
    } catch (err) {
      console.error("Failed to hide trait:", err);
      setHideErrors((e) => ({ ...e, [r.entity_id]: errorText(err) }));
    } finally {
      setHiding(null);
    }
  };

  const groups = STATUS_GROUPS.map((g) => ({ ...g, members: shown.filter((r) => r.status === g.status) })).filter((g) => g.members.length > 0);
  const openFromGraph = (entityId: string) => {
    for (const g of groups) {
      const i = g.members.findIndex((r) => r.entity_id === entityId);
      if (i >= 0) setExpanded(new Set([`${entityId}-${i}`]));
    }
    setView("grid");
  };
  const toggleIn = (set: Set<string>, key: string) => {
    const next = new Set(set);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  };

  const target: ClearanceTarget = { wispId: selectedWispId ?? "" };
  const overridesRel = overridesFor ? relationships.find((r) => r.entity_id === overridesFor) : undefined;
  const nowSeconds = Math.floor(Date.now() / 1000);

  const card = (r: Relationship, key: string, groupIcon: string) => {
    const open = expanded.has(key);
    const owner = r.entity_id === userId;
    const name = displayName(r, roster);
    const entityWisp = roster.find((w) => w.wisp_id === r.entity_id || (w.commitment && w.commitment === r.entity_id));
    return (
      <Card key={key} className={`p-0 ${owner ? "ring-1 ring-amber-400/60" : ""}`}>
        <div data-relationship={r.entity_id}>
          <button type="button" className="flex w-full items-center gap-2 px-4 py-3 text-left" onClick={() => setExpanded((s) => toggleIn(s, key))} aria-expanded={open}>
            <span>{groupIcon}</span>
            <span className="flex-1 truncate font-semibold" style={{ color: name.color }}>
              {name.text}
            </span>
            {owner && <span className="rounded-full bg-amber-400/20 px-2 py-0.5 text-xs text-amber-300">👤 You</span>}
            <span className="text-tertiary">{open ? "▼" : "▶"}</span>
          </button>
          {open && (
            <div className="flex flex-col gap-3 px-4 pb-4">
              <TrustBars relationship={r} />
              {owner ? (
                <div className="text-sm">
                  <span className="font-semibold">🧬 Role</span> <span>👑 Owner</span>
                </div>
              ) : (
                <>
                  <CardTraits relationship={r} definitions={traitDefs} disabled={!unlocked} hiding={hiding === r.entity_id} onHide={(t) => void hideTrait(r, t)} />
                  {hideErrors[r.entity_id] && (
                    <span role="alert" className="text-xs text-red-400">
                      {hideErrors[r.entity_id]}
                    </span>
                  )}
                </>
              )}
              <ClearanceSelector
                target={target}
                relationship={r}
                profiles={profiles}
                disabled={!unlocked}
                onProfileSet={(entityId, profile) => patch(entityId, { clearance_profile: profile })}
                onCustomize={setOverridesFor}
              />
              <button type="button" className="w-fit text-sm text-accent-primary" onClick={() => setDetailed((s) => toggleIn(s, key))}>
                {detailed.has(key) ? "Hide Detailed Metrics" : "Show Detailed Metrics"}
              </button>
              {detailed.has(key) && (
                <DetailedMetrics relationship={r} entityWisp={entityWisp} timeline={selectedWispId ? timelines[timelineKey(selectedWispId, r.entity_id)] : undefined} nowSeconds={nowSeconds} />
              )}
            </div>
          )}
        </div>
      </Card>
    );
  };

  const connect = centre && connectView ? connectView(centre, view === "connect") : null;
  let body: ReactNode;
  if (!selectedWispId)
    body = <Empty icon="👈" title="Select a Wisp" text="Choose a wisp from the roster to view its relationships" />;
  else if (view === "connect") body = connect ? null : <Empty icon="🔗" title="Connect" text="Meeting wisps of other owners will be here." />;
  else if (loading) body = <p className="p-6 text-secondary">Loading relationships...</p>;
  else if (shown.length === 0) body = <Empty icon="💬" title="No Relationships Yet" text="Start conversations to build relationships" />;
  else if (view === "network" && centre) body = <RelationshipNetworkView relationships={shown} centre={centre} roster={roster} onNodeClick={openFromGraph} />;
  else
    body = (
      <div className="flex flex-col gap-5">
        {groups.map((g) => (
          <section key={g.status} data-status-group={g.status}>
            <h3 className="mb-2 font-semibold">
              {g.icon} {g.heading} ({g.members.length})
            </h3>
            <div className="grid grid-cols-1 items-start gap-3 xl:grid-cols-2">{g.members.map((r, i) => card(r, `${r.entity_id}-${i}`, g.icon))}</div>
          </section>
        ))}
      </div>
    );

  return (
    <div className="flex h-full flex-col gap-4 overflow-y-auto p-6" data-screen="relationships">
      <header className="flex flex-wrap items-center gap-3">
        {centre ? (
          <>
            {centre.avatar_url ? (
              <img src={centre.avatar_url} alt="" className="h-10 w-10 rounded-lg object-cover" />
            ) : (
              <div className="flex h-10 w-10 items-center justify-center rounded-lg font-bold" style={{ background: `${centre.favorite_color}33`, color: centre.favorite_color }}>
                {centre.name.charAt(0).toUpperCase()}
              </div>
            )}
            <h2 className="text-2xl font-bold">
              <span style={{ color: centre.favorite_color }}>{centre.name}</span>&apos;s Relationships
            </h2>
            <span className="rounded-full bg-glass-bg px-2 py-0.5 text-sm" aria-label="Relationship count">
              {shown.length}
            </span>
            <div className="ml-auto flex items-center gap-2">
              {/* The screen's own live updates, not the wisp's presence on the network (Connect shows that). */}
              <span className="flex items-center gap-1 text-xs text-tertiary" title="Live updates: this screen shows what it loaded; Connect shows who is online">
                <span className="inline-block h-2 w-2 rounded-full bg-slate-500" /> Offline
              </span>
              {(
                [
                  ["grid", "📋 Grid"],
                  ["network", "🌐 Network"],
                  ["connect", "🔗 Connect"],
                ] as const
              ).map(([id, label]) => (
                <button
                  key={id}
                  type="button"
                  aria-pressed={view === id}
                  onClick={() => setView(id)}
                  className={`rounded-lg border px-3 py-1.5 text-sm ${view === id ? "border-accent-primary bg-accent-primary/20" : "border-glass-border"}`}
                >
                  {label}
                </button>
              ))}
            </div>
          </>
        ) : (
          <h2 className="text-2xl font-bold">Relationships</h2>
        )}
      </header>
      <div className="min-h-0 flex-1">
        {body}
        {connect && <div hidden={view !== "connect"}>{connect}</div>}
      </div>
      {overridesRel && (
        <ClearanceOverridesModal
          target={target}
          relationship={overridesRel}
          onClose={() => setOverridesFor(null)}
          onSaved={(entityId, profile, grants, denials) => {
            patch(entityId, { clearance_profile: profile, clearance_field_grants: grants, clearance_field_denials: denials });
            setOverridesFor(null);
          }}
        />
      )}
    </div>
  );
}

function Empty({ icon, title, text }: { icon: string; title: string; text: string }) {
  return (
    <div className="flex flex-col items-center justify-center gap-2 py-16 text-center">
      <span className="text-4xl">{icon}</span>
      <h3 className="text-lg font-semibold">{title}</h3>
      <p className="text-secondary">{text}</p>
    </div>
  );
}
