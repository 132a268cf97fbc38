// The Settings screen's two relationship sections: the user's relationship difficulty and each
// wisp's trust personality.
import { useEffect, useRef, useState } from "react";
import { Button } from "../shared/Button";
import { Dropdown } from "../shared/Dropdown";
import { errorMessage, errorText } from "../shared/errorText";
import type { Wisp } from "../shared/records";
import type { DifficultyPreset, RelationshipSettings } from "../shared/relationshipRecords";
import { session } from "../shell/ports";
import { useRelationshipsApi } from "./api";

/** The Settings screen's notice. */
export type Notify = (message: string, kind?: "success" | "error") => void;

export interface ChainStateRefresh {
  invalidateCache(wispId: string): void;
  loadChainState(wispId: string, force?: boolean): Promise<unknown>;
}

const DEFAULT_SETTING: RelationshipSettings = { difficulty: "long", description: "Relationships take years to develop, making them truly meaningful" };
const DIFFICULTIES: [string, string][] = [
  ["quick", "⚡ Quick"],
  ["normal", "⚖️ Normal"],
  ["long", "🏔️ Long"],
  ["extreme", "🔥 Extreme"],
];

export function RelationshipDifficultyCard({ toast }: { toast: Notify }) {
  const api = useRelationshipsApi();
  const userId = session.use((s) => s.userId);
  const [current, setCurrent] = useState<RelationshipSettings>(DEFAULT_SETTING);
  const [presets, setPresets] = useState<Record<string, DifficultyPreset>>({});
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  const load = async () => {
    if (!userId) return;
    setLoading(true);
    try {
      setCurrent(await api.difficulty());
      setPresets(await api.difficultyPresets());
    } catch (err) {
      console.error("Failed to load relationship settings:", err);
      setCurrent(DEFAULT_SETTING);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  const choose = async (difficulty: string) => {
    if (!userId || difficulty === current.difficulty) return;
    setSaving(true);
    try {
      const answer = await api.setDifficulty(difficulty);
      setCurrent(answer);
      toast(`Relationship difficulty updated to "${answer.description ?? ""}"`);
    } catch (err) {
      console.error("Failed to update relationship difficulty:", err);
      toast(`Error updating difficulty: ${errorText(err)}`, "error");
      await load();
    } finally {
      setSaving(false);
    }
  };

  const needs = presets[current.difficulty]?.min_interactions;
  return (
    <div className="flex flex-col gap-3" data-card="relationship-difficulty">
      <p className="text-sm text-secondary">Global setting that affects all wisps equally. Determines how quickly relationships build.</p>
      {loading ? (
        <p className="text-sm text-tertiary">Loading...</p>
      ) : (
        <>
          <div className="rounded-lg border border-glass-border p-3 text-sm">
            <div>
              Current: <span className="font-semibold" data-current-difficulty>{String(current.difficulty).toUpperCase()}</span>
            </div>
            <div className="italic text-secondary">{current.description}</div>
          </div>
          <div className="grid grid-cols-2 gap-2">
            {DIFFICULTIES.map(([id, label]) => (
              <Button key={id} size="sm" variant={id === current.difficulty ? "primary" : "secondary"} disabled={saving || id === current.difficulty} onClick={() => void choose(id)}>
                {label}
              </Button>
            ))}
          </div>
          {needs && (
            <div className="rounded-lg border border-glass-border p-3 text-sm">
              <div className="mb-1 font-semibold">Required Interactions:</div>
              <div>Acquaintance: {needs.acquaintance}</div>
              <div>Friend: {needs.friend}</div>
              <div>Close Friend: {needs.close_friend}</div>
              <div>Best Friend: {needs.best_friend}</div>
            </div>
          )}
        </>
      )}
    </div>
  );
}

const PROFILES: { id: string; icon: string; hint: string; text: string }[] = [
  { id: "cautious", icon: "🛡️", hint: "Trust slowly, prioritize reliability & honesty", text: "This Wisp will build trust slowly, emphasizing reliability and honesty over speed." },
  { id: "balanced", icon: "⚖️", hint: "Equal weight to all trust components", text: "This Wisp gives equal weight to all trust components for balanced relationship growth." },
  { id: "social", icon: "💬", hint: "Value communication & responsiveness", text: "This Wisp values good communication and quick responses in building trust." },
  { id: "analytical", icon: "🔬", hint: "Prioritize expertise & competence", text: "This Wisp prioritizes demonstrated expertise and competence when evaluating trust." },
];

interface TrustProps {
  roster: Wisp[];
  chainState: ChainStateRefresh;
  toast: Notify;
}

export function TrustPersonalityCard({ roster, chainState, toast }: TrustProps) {
  const api = useRelationshipsApi();
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const [selected, setSelected] = useState<string>("");
  const [profile, setProfile] = useState("balanced");
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const selectedRef = useRef(selected);
  selectedRef.current = selected;

  useEffect(() => {
    if (!selected && roster.length > 0) setSelected(roster[0].wisp_id);
  }, [roster, selected]);

  const load = async (wispId: string) => {
    if (!userId || !wispId || !password) return;
    setLoading(true);
    try {
      const answer = await api.trustPersonality(wispId);
      if (selectedRef.current === wispId) setProfile(answer?.trust_profile || "balanced");
    } catch (err) {
      console.error("Failed to load trust personality:", err);
      if (selectedRef.current === wispId) setProfile("balanced");
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load(selected);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selected, userId, password]);

  const choose = async (trustProfile: string) => {
    const wispId = selected;
    if (!userId || !wispId) return;
    setSaving(true);
    setProfile(trustProfile);
    try {
      const answer = await api.setTrustPersonality(wispId, trustProfile);
      // A refusal is an answer too: it must not read as a change that was made.
      if (answer?.success !== true) throw new Error(answer?.error || "The trust personality was not changed");
      chainState.invalidateCache(wispId);
      await chainState.loadChainState(wispId, true);
      toast(`Trust personality updated to "${trustProfile}"`);
    } catch (err) {
      console.error("Failed to update trust personality:", err);
      toast(`Error updating trust personality: ${errorMessage(err)}`, "error");
      await load(wispId);
    } finally {
      setSaving(false);
    }
  };

  const current = PROFILES.find((p) => p.id === profile) ?? PROFILES[1];
  return (
    <div className="flex flex-col gap-3" data-card="trust-personality">
      <p className="text-sm text-secondary">Configure how each Wisp evaluates trust in relationships.</p>
      <div className="flex flex-col gap-1 text-sm">
        <span>Select Wisp:</span>
        <Dropdown value={selected} onChange={setSelected} options={roster.map((w) => ({ value: w.wisp_id, label: `${w.name} (${w.wisp_id})` }))} disabled={loading} />
      </div>
      {loading ? (
        <p className="text-sm text-tertiary">Loading...</p>
      ) : (
        <div className="grid grid-cols-2 gap-2">
          {PROFILES.map((p) => (
            <Button key={p.id} size="sm" variant={p.id === profile ? "primary" : "secondary"} title={p.hint} disabled={saving} onClick={() => void choose(p.id)}>
              {p.icon} {p.id[0].toUpperCase() + p.id.slice(1)}
            </Button>
          ))}
        </div>
      )}
      <p className="text-sm text-secondary" data-trust-text>
        {current.text}
      </p>
    </div>
  );
}
