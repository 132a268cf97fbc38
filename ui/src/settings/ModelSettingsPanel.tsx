import { useEffect, useState } from "react";
import { cx } from "../shared/cx";
import { Modal } from "../shared/Modal";
import { SaveCancel } from "../shared/SaveCancel";
import { errorMessage, errorText } from "../shared/errorText";
import type { ChainStateAccess } from "../shell/frame/chainState";
import { emit } from "../shell/native";
import type { PolicyAnswer } from "../shell/commands";
import { useModelCatalogStore } from "./modelCatalogStore";
import {
  MODEL_MODE_EVENT,
  modelModeOf,
  NON_MODEL_KEY_NAMES,
  poolEntry,
  PROVIDER_DISPLAY_NAMES,
  selectionFromPool,
  visibleProviders,
  WISP_SETTINGS_EVENT,
  type ModelMode,
} from "./modelMode";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";

export interface SavedPolicy {
  modelLocked: boolean;
  lockedToModel: string | null;
  revolverMode: boolean;
  revolverModePool: string[];
  autonomousMode: boolean;
  autonomousModePool: string[];
  modelMode: ModelMode;
}

export interface ModelSettingsPanelProps {
  isOpen: boolean;
  wispId: string;
  wispName: string;
  currentModel: string;
  modelLocked: boolean;
  revolverMode: boolean;
  autonomousMode: boolean;
  revolverModePool: string[];
  autonomousModePool: string[];
  chainState: ChainStateAccess;
  onClose: () => void;
  onUpdate: (policy: SavedPolicy) => void;
}

/** Runs one save step; a refusal (`success` false) stops the save like a failure, naming the step. */
async function step(name: string, call: Promise<PolicyAnswer | null>) {
  let answer: PolicyAnswer | null;
  try {
    answer = await call;
  } catch (err) {
    throw new Error(`${name}: ${errorText(err)}`);
  }
  if (answer?.success !== true) throw new Error(`${name}: ${answer?.error ?? "refused"}`);
}

/**
 * Runs `reseed` during the render in which one of `deps` changed (compared like an effect's), so
 * the state it sets is in place before anything is drawn. It may only set this component's state.
 */
function useReseed(deps: readonly unknown[], reseed: () => void) {
  const [seen, setSeen] = useState<readonly unknown[] | null>(null);
  if (seen === null || deps.some((d, i) => !Object.is(d, seen[i]))) {
    setSeen(deps);
    reseed();
  }
}

export function ModelSettingsPanel(props: ModelSettingsPanelProps) {
  const { isOpen, wispId, wispName, currentModel, chainState, onClose, onUpdate } = props;
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const { fetchModels, models, isLoaded, formatModelName } = useModelCatalogStore();
  const [mode, setMode] = useState<ModelMode>("manual");
  const [revolverSel, setRevolverSel] = useState<string[]>([]);
  const [autonomousSel, setAutonomousSel] = useState<string[]>([]);
  const [configured, setConfigured] = useState<string[]>([]);
  const [expanded, setExpanded] = useState<Set<string>>(new Set());
  const [saving, setSaving] = useState(false);
  const [providersLoading, setProvidersLoading] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  // What the panel shows is seeded while it renders, not in an effect after it: the switches are
  // on screen (and clickable) from the first paint once the catalogue is loaded, and a seed that
  // came after a click would undo what the user chose.
  useReseed([isOpen, userId, password], () => {
    if (!isOpen) return;
    setSaveError(null);
    setProvidersLoading(!!userId && password !== null);
  });
  useReseed([isOpen, props.modelLocked, props.revolverMode, props.autonomousMode], () => {
    if (isOpen) setMode(modelModeOf(props.autonomousMode, props.revolverMode));
  });
  useEffect(() => {
    if (!isOpen) return;
    void fetchModels();
    if (!userId || password === null) return;
    api
      .configuredApiKeys()
      .then((answer) => {
        const names = Array.isArray(answer?.providers) ? answer.providers.map(String) : [];
        setConfigured(names.filter((n) => !NON_MODEL_KEY_NAMES.includes(n.toLowerCase())));
      })
      .catch((err) => console.error("Failed to load configured providers:", err))
      .finally(() => setProvidersLoading(false));
  }, [isOpen, userId, password, api, fetchModels]);

  const providers = visibleProviders(configured, models);
  const keyProviders = configured.filter((p) => (models[p]?.length ?? 0) > 0);
  useReseed([isLoaded, configured, props.revolverModePool, models], () => {
    if (isLoaded && keyProviders.length > 0) setRevolverSel(selectionFromPool(props.revolverModePool, providers, models));
  });
  useReseed([isLoaded, configured, props.autonomousModePool, models], () => {
    if (isLoaded && keyProviders.length > 0) setAutonomousSel(selectionFromPool(props.autonomousModePool, providers, models));
  });

  if (!isOpen) return null;

  const save = async () => {
    if (!userId) return;
    setSaving(true);
    setSaveError(null);
    const manual = mode === "manual";
    try {
      await step("Model lock", api.setModelLock(wispId, manual, manual ? currentModel : null));
      await step("Revolver mode", api.setRevolverMode(wispId, mode === "revolver"));
      await step("Autonomous mode", api.setAutonomousMode(wispId, mode === "autonomous"));
      await step("Revolver pool", api.setRevolverPool(wispId, revolverSel));
      await step("Autonomous pool", api.setAutonomousPool(wispId, autonomousSel));
      const saved: SavedPolicy = {
        modelLocked: manual,
        lockedToModel: manual ? currentModel : null,
        revolverMode: mode === "revolver",
        revolverModePool: revolverSel,
        autonomousMode: mode === "autonomous",
        autonomousModePool: autonomousSel,
        modelMode: mode,
      };
      onUpdate(saved);
      await emit(MODEL_MODE_EVENT, { wispId, modelLocked: manual, revolverMode: saved.revolverMode, autonomousMode: saved.autonomousMode, modelMode: mode });
      await emit(WISP_SETTINGS_EVENT, { wispId });
      chainState.invalidateCache(wispId);
      await chainState.loadChainState(wispId, true);
      onClose();
    } catch (err) {
      console.error("Failed to save settings:", err);
      setSaveError(`Failed to save settings: ${errorMessage(err)}`);
    } finally {
      setSaving(false);
    }
  };

  const flip = (target: ModelMode) => {
    if (target === "manual") setMode("manual");
    else setMode(mode === target ? "manual" : target);
  };

  const pools = (selection: string[], setSelection: (s: string[]) => void, accent: string, label: string, countText: string) => (
    <div className="mt-2 flex flex-col gap-2">
      <span className="text-sm">{label}</span>
      {providers.length === 0 ? (
        <p className="text-sm text-tertiary">No providers configured. Add API keys in Settings.</p>
      ) : (
        providers.map((provider) => {
          const list = models[provider] ?? [];
          const entries = list.map((m) => poolEntry(provider, m.value));
          const picked = entries.filter((e) => selection.includes(e)).length;
          const all = picked === entries.length && entries.length > 0;
          const open = expanded.has(provider);
          return (
            <div key={provider} className="rounded border border-glass-border" data-pool-provider={provider}>
              <div
                className="flex cursor-pointer items-center gap-2 px-2 py-1 text-sm"
                onClick={() => setExpanded((s) => (s.has(provider) ? new Set([...s].filter((p) => p !== provider)) : new Set([...s, provider])))}
              >
                <span>{open ? "▼" : "▶"}</span>
                <input
                  type="checkbox"
                  aria-label={`All ${PROVIDER_DISPLAY_NAMES[provider] ?? provider} models`}
                  style={{ accentColor: accent }}
                  checked={all}
                  ref={(el) => {
                    if (el) el.indeterminate = picked > 0 && !all;
                  }}
                  onClick={(e) => e.stopPropagation()}
                  onChange={() => setSelection(all ? selection.filter((e) => !entries.includes(e)) : [...selection, ...entries.filter((e) => !selection.includes(e))])}
                />
                <span>{PROVIDER_DISPLAY_NAMES[provider] ?? provider}</span>
                <span className="ml-auto text-tertiary">
                  {picked}/{entries.length}
                </span>
              </div>
              {open && list.length > 0 && (
                <div className="max-h-48 overflow-y-auto px-6 pb-2">
                  {list.map((m) => {
                    const entry = poolEntry(provider, m.value);
                    return (
                      <label key={entry} className="flex items-center gap-2 text-sm">
                        <input
                          type="checkbox"
                          style={{ accentColor: accent }}
                          checked={selection.includes(entry)}
                          onChange={() => setSelection(selection.includes(entry) ? selection.filter((e) => e !== entry) : [...selection, entry])}
                        />
                        {m.label}
                      </label>
                    );
                  })}
                </div>
              )}
            </div>
          );
        })
      )}
      <span className="text-xs italic text-tertiary">
        {selection.length} model{selection.length === 1 ? "" : "s"} {countText}
      </span>
    </div>
  );

  const toggleSwitch = (on: boolean, label: string, onClick: () => void) => (
    <button type="button" role="switch" aria-checked={on} aria-label={label} onClick={onClick} className={`relative h-6 w-11 rounded-full ${on ? "bg-[#00ff88]/70" : "bg-accent-danger/60"}`}>
      <span className={`absolute top-0.5 h-5 w-5 rounded-full bg-white transition-all ${on ? "left-5" : "left-0.5"}`} />
    </button>
  );
  const ring = mode === "autonomous" ? "ring-2 ring-accent-secondary" : mode === "revolver" ? "ring-2 ring-[#00ff88]" : "";

  return (
    <Modal
      title="Model Settings"
      label="Model Settings"
      subtitle={
        <>
          Configure model behavior for <em>{wispName}</em>
        </>
      }
      overlayClassName="z-50 bg-black/60 backdrop-blur-sm"
      width="2xl"
      padding="snug"
      className={cx("gap-3", ring)}
      onClose={onClose}
      onOutsideClick={onClose}
    >
      {!isLoaded || providersLoading ? (
        <p className="py-8 text-center text-tertiary">Loading models...</p>
      ) : (
        <div className="flex flex-col gap-4 overflow-y-auto">
          <section>
            <div className="flex items-center gap-2">
              <span>{mode === "manual" ? "🔒" : "🔓"}</span>
              <h4 className="font-semibold">Manual</h4>
              <span className="ml-auto">{toggleSwitch(mode === "manual", "Manual", () => flip("manual"))}</span>
            </div>
            <p className="text-sm text-tertiary">Prevent the wisp from switching to a different AI model during conversations.</p>
            <div className={`mt-1 rounded px-2 py-1 text-sm ${mode === "manual" ? "bg-[#00ff88]/10" : ""}`}>
              {mode === "manual" ? "Locked to: " : "Will lock to: "}
              {formatModelName(currentModel)}
            </div>
          </section>
          <hr className="border-glass-border" />
          <section>
            <div className="flex items-center gap-2">
              <span>🎰</span>
              <h4 className="font-semibold">Revolver</h4>
              <span className="ml-auto">{toggleSwitch(mode === "revolver", "Revolver", () => flip("revolver"))}</span>
            </div>
            <p className="text-sm text-tertiary">Rotate between different AI models for each response. Enhances privacy by distributing queries.</p>
            {mode === "revolver" && pools(revolverSel, setRevolverSel, "#00bcd4", "Select models to include in rotation:", "selected for rotation")}
          </section>
          <hr className="border-glass-border" />
          <section>
            <div className="flex items-center gap-2">
              <span>🧠</span>
              <h4 className="font-semibold">Autonomous</h4>
              <span className="ml-auto">{toggleSwitch(mode === "autonomous", "Autonomous", () => flip("autonomous"))}</span>
            </div>
            <p className="text-sm text-tertiary">Autonomously choose from selected models based on the task.</p>
            {mode === "autonomous" && pools(autonomousSel, setAutonomousSel, "#b47cff", "Select models available for autonomous selection:", "available for selection")}
          </section>
        </div>
      )}
      {saveError && (
        <p role="alert" className="text-sm text-accent-danger">
          {saveError}
        </p>
      )}
      <SaveCancel saving={saving} onSave={() => void save()} onCancel={onClose} />
    </Modal>
  );
}
