import { useEffect, useState } from "react";
import { errorText } from "../shared/errorText";
import { configOf, mergeKnown } from "./documents";
import type { ShowToast } from "./toast";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";
import { signInLoad } from "./signInLoads";

export interface DecisionConfig {
  [key: string]: number | boolean;
}
export const DECISION_DEFAULTS: DecisionConfig = {
  trust_threshold: 70,
  expertise_threshold: 60,
  collaboration_threshold: 65,
  confidence_threshold: 60,
  humility_threshold: 70,
  metric_influence: 70,
  validation_strictness: 50,
  max_antagonism: 30,
  max_distrust: 40,
  max_betrayal: 10,
  enable_auto_temperature: true,
  enable_validation_layer: true,
  enable_metric_tools: true,
  auto_thresholds: false,
};

export function strictnessBand(value: number): string {
  if (value >= 80) return "Hard: Can block actions";
  if (value >= 40) return "Medium: Warnings + confidence reduction";
  return "Soft: Warnings only";
}

const THRESHOLDS: [string, string][] = [
  ["trust_threshold", "Trust"],
  ["expertise_threshold", "Expertise"],
  ["collaboration_threshold", "Collaboration"],
  ["confidence_threshold", "Confidence"],
];
const TOLERANCES: [string, string][] = [
  ["max_antagonism", "Max Antagonism"],
  ["max_distrust", "Max Distrust"],
  ["max_betrayal", "Max Betrayal"],
];
const TOGGLES: [string, string][] = [
  ["enable_validation_layer", "Enable Validation Layer (pre-flight checks)"],
  ["enable_metric_tools", "Enable Metric Tools (decision context, capability check)"],
  ["enable_auto_temperature", "Enable Auto Temperature Adjustment"],
  ["auto_thresholds", "Auto-Adjust Thresholds (from self-evaluation)"],
];

export function DecisionCard({ toast }: { toast: ShowToast }) {
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const [config, setConfig] = useState(DECISION_DEFAULTS);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);

  const load = async () => {
    if (!userId) return;
    setLoading(true);
    try {
      const loaded = configOf<DecisionConfig>(await signInLoad("decisionConfig", api.decisionConfig));
      if (loaded) setConfig(mergeKnown(DECISION_DEFAULTS, loaded));
    } catch (err) {
      console.error("Failed to load decision config:", err);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  const send = async (key: string, value: number | boolean) => {
    if (!userId) return;
    setBusy(true);
    setConfig((c) => ({ ...c, [key]: value }));
    try {
      await api.updateDecisionConfig({ [key]: value });
    } catch (err) {
      console.error("Failed to update decision config:", err);
      toast(`Error updating config: ${errorText(err)}`, "error");
      await load();
    } finally {
      setBusy(false);
    }
  };

  if (loading) return <p className="text-sm text-tertiary">Loading...</p>;
  const auto = config.auto_thresholds === true;
  const slider = (key: string, label: string, suffix = "", locked = false) => (
    <label key={key} className="flex flex-col gap-1 text-sm">
      <span>
        {label}: {String(config[key])}
        {suffix}
      </span>
      <input type="range" aria-label={label} min={0} max={100} step={1} value={Number(config[key])} disabled={busy || locked} onChange={(e) => void send(key, parseInt(e.target.value, 10))} />
    </label>
  );

  return (
    <>
      <p className="text-sm text-secondary">Configure how Wisps use relationship and self-evaluation metrics to make better decisions.</p>
      <div className="flex items-center gap-2 font-medium">
        Decision Thresholds (0-100)
        {auto && <span className="rounded bg-accent-secondary/20 px-1.5 text-xs text-accent-secondary">AUTO MODE</span>}
      </div>
      <div className="grid grid-cols-2 gap-3">{THRESHOLDS.map(([k, l]) => slider(k, l, "", auto))}</div>
      {auto && <p className="text-xs text-tertiary">Thresholds are auto-calculated from self-evaluation metrics and update with each snapshot</p>}
      <div className="font-medium">Influence Levels (0-100%)</div>
      {slider("metric_influence", "Metric Influence", "%")}
      {slider("validation_strictness", "Validation Strictness", "%")}
      <span className="text-xs text-tertiary">{strictnessBand(Number(config.validation_strictness))}</span>
      <div className="font-medium">Negative Metric Tolerances (0-100)</div>
      <div className="grid grid-cols-3 gap-3">{TOLERANCES.map(([k, l]) => slider(k, l))}</div>
      <div className="font-medium">Feature Toggles</div>
      {TOGGLES.map(([key, label]) => (
        <label key={key} className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={config[key] === true} disabled={busy} onChange={() => void send(key, !config[key])} />
          {label}
        </label>
      ))}
    </>
  );
}
