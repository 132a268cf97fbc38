import { useEffect, useState } from "react";
import { errorText } from "../shared/errorText";
import { changedFields, configOf, mergeKnown, weightSumOk } from "./documents";
import type { ShowToast } from "./toast";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";
import { signInLoad } from "./signInLoads";

export interface MemoryConfig {
  [key: string]: number;
  recall_threshold: number;
  max_recalls: number;
  decay_rate: number;
  semantic_weight: number;
  keyword_weight: number;
  temporal_weight: number;
  relationship_weight: number;
}
export const MEMORY_DEFAULTS: MemoryConfig = {
  recall_threshold: 15,
  max_recalls: 5,
  decay_rate: 0.1,
  semantic_weight: 0.4,
  keyword_weight: 0.3,
  temporal_weight: 0.15,
  relationship_weight: 0.1,
};

type Slider = [key: keyof MemoryConfig & string, label: string, min: number, max: number, step: number, digits: number, hint: string];
const MAIN: Slider[] = [
  ["recall_threshold", "Recall Threshold", 0, 100, 1, 1, "Minimum relevance score (0-100) to recall a memory"],
  ["max_recalls", "Max Recalls", 1, 20, 1, 0, "Maximum memories to inject per query"],
  ["decay_rate", "Temporal Decay Rate", 0.01, 1, 0.01, 2, ""],
];
const WEIGHTS: Slider[] = [
  ["semantic_weight", "Semantic Weight", 0, 1, 0.05, 2, "Meaning/context similarity via embeddings"],
  ["keyword_weight", "Keyword Weight", 0, 1, 0.05, 2, "Exact word/phrase matches"],
  ["temporal_weight", "Temporal Weight", 0, 1, 0.05, 2, "Recency boost for newer memories"],
  ["relationship_weight", "Relationship Weight", 0, 1, 0.05, 2, "Boost for memories involving close relationships"],
];

function decayHint(rate: number): string {
  if (rate <= 0.2) return "Slow decay - older memories stay relevant longer";
  if (rate >= 0.8) return "Fast decay - strongly favors recent memories";
  return "Moderate decay - balanced recency preference";
}

export function BlockRecallCard({ toast }: { toast: ShowToast }) {
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const [saved, setSaved] = useState(MEMORY_DEFAULTS);
  const [pending, setPending] = useState(MEMORY_DEFAULTS);
  const [loading, setLoading] = useState(true);
  const [advanced, setAdvanced] = useState(false);

  const load = async () => {
    if (!userId) return;
    setLoading(true);
    try {
      const config = configOf<MemoryConfig>(await signInLoad("memoryConfig", api.memoryConfig));
      if (config) {
        const merged = mergeKnown(MEMORY_DEFAULTS, config);
        setSaved(merged);
        setPending(merged);
      }
    } catch (err) {
      console.error("Failed to load memory config:", err);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  const commit = async () => {
    const changes = changedFields(saved, pending);
    if (Object.keys(changes).length === 0 || !userId) return;
    setSaved(pending);
    try {
      await api.updateMemoryConfig(changes);
    } catch (err) {
      console.error("Failed to update memory config:", err);
      toast(`Error updating config: ${errorText(err)}`, "error");
      await load();
    }
  };

  if (loading) return <p className="text-sm text-tertiary">Loading...</p>;

  const slider = ([key, label, min, max, step, digits, hint]: Slider) => (
    <div key={key} className="flex flex-col gap-1 text-sm">
      <div className="flex justify-between">
        <span>{label}</span>
        <span className="font-mono">{pending[key].toFixed(digits)}</span>
      </div>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={pending[key]}
        onChange={(e) => setPending((p) => ({ ...p, [key]: key === "max_recalls" ? parseInt(e.target.value, 10) : parseFloat(e.target.value) }))}
        onPointerUp={() => void commit()}
        onTouchEnd={() => void commit()}
      />
      <span className="text-xs text-tertiary">{key === "decay_rate" ? decayHint(pending.decay_rate) : hint}</span>
    </div>
  );
  const sum = WEIGHTS.reduce((s, [key]) => s + pending[key], 0);

  return (
    <>
      <p className="text-sm text-secondary">Configure how memories are recalled and injected into conversations.</p>
      {MAIN.map(slider)}
      <button type="button" className="flex items-center gap-2 text-left text-sm font-medium" onClick={() => setAdvanced((a) => !a)}>
        <span className="inline-block transition-transform" style={{ transform: advanced ? "rotate(90deg)" : "none" }}>
          ▶
        </span>
        Advanced Recall Settings
      </button>
      {advanced && (
        <>
          <p className="text-xs text-tertiary">Scoring weights determine how different factors contribute to relevance. Should sum to ~1.0.</p>
          {WEIGHTS.map(slider)}
          <div className="text-sm">
            Total Weight Sum: <span className={weightSumOk(sum) ? "text-[#00ff88]" : "text-accent-warning"}>{sum.toFixed(2)}</span>
          </div>
        </>
      )}
    </>
  );
}
