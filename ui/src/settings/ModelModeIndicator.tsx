import { useEffect, useState } from "react";
import { listen } from "../shell/native";
import { MODEL_MODE_EVENT, modelModeOf, type ModelMode, type ModelModeChange } from "./modelMode";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";

const BADGES: Record<ModelMode, [icon: string, label: string, className: string]> = {
  revolver: ["🎰", "Revolver", "text-[#00ff88] bg-[#00ff88]/10"],
  autonomous: ["🤖", "Autonomous", "text-accent-secondary bg-accent-secondary/10"],
  manual: ["🔒", "Manual", "text-accent-warning bg-accent-warning/10"],
};

/** The chat header's badge naming the selected wisp's model mode; follows the panel's saves. */
export function ModelModeIndicator({ wispId }: { wispId: string | null }) {
  const api = useSettingsApi();
  const unlocked = session.use((s) => Boolean(s.userId && s.password));
  const [mode, setMode] = useState<ModelMode>("manual");

  useEffect(() => {
    if (!wispId || !unlocked) return setMode("manual");
    let current = true;
    api
      .modelPreferences(wispId)
      .then((p) => {
        if (current && p?.success === true) setMode(modelModeOf(p.autonomous_mode === true, p.revolver_mode === true));
      })
      .catch((err) => {
        console.error("Failed to fetch model mode:", err);
        if (current) setMode("manual");
      });
    return () => void (current = false);
  }, [wispId, unlocked, api]);

  useEffect(() => {
    if (!wispId) return;
    let unlisten: (() => void) | null = null;
    let gone = false;
    void listen<ModelModeChange>(MODEL_MODE_EVENT, ({ payload }) => {
      if (payload.wispId !== wispId) return;
      setMode(payload.modelMode || modelModeOf(payload.autonomousMode, payload.revolverMode));
    }).then((fn) => (gone ? fn() : (unlisten = fn)));
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [wispId]);

  if (!wispId) return null;
  const [icon, label, className] = BADGES[mode] ?? BADGES.manual;
  return (
    <span className="flex items-center gap-2 text-sm">
      <span className="text-tertiary">Model Mode:</span>
      <span data-model-mode={mode} className={`rounded-full px-2 py-0.5 font-medium ${className}`}>
        {icon} {label}
      </span>
    </span>
  );
}
