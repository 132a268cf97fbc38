import { useEffect, useState } from "react";
import { errorText } from "../shared/errorText";
import { Overlay } from "../shared/Overlay";
import type { Wisp } from "../shared/records";
import type { ModelPreferences } from "../shell/commands";
import { useChainStateAccess, type ChainStateAccess } from "../shell/frame/chainState";
import { ModelSettingsPanel } from "./ModelSettingsPanel";
import { useHasCredentials } from "../shell/api";
import { useSettingsApi } from "./api";

interface Props {
  wisp: Wisp | null;
  chainState: ChainStateAccess;
  onClose: () => void;
}

/**
 * Opens the model settings panel for a wisp with its policy as the backend holds it. The panel of
 * the last wisp stays mounted while closed, so its expanded provider groups survive a reopen.
 */
export function WispModelSettings({ wisp, chainState, onClose }: Props) {
  const api = useSettingsApi();
  const ready = useHasCredentials();
  const [policy, setPolicy] = useState<ModelPreferences | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [host, setHost] = useState<{ wisp: Wisp; policy: ModelPreferences } | null>(null);
  useEffect(() => {
    if (wisp && policy) setHost({ wisp, policy });
  }, [wisp, policy]);

  // Keyed on the wisp's id, not its record: a roster reload while the panel is open hands over a new
  // record of the same wisp, and reading the policy again would undo what the user just chose.
  const wispId = wisp?.wisp_id ?? null;
  useEffect(() => {
    setPolicy(null);
    setError(null);
    if (!wispId || !ready) return;
    let current = true;
    api
      .modelPreferences(wispId)
      .then((p) => {
        if (!current) return;
        if (p?.success === true) setPolicy(p);
        else setError(p?.error ?? "The model settings could not be read");
      })
      .catch((err) => current && setError(errorText(err)));
    return () => {
      current = false;
    };
  }, [wispId, ready, api]);

  if (wisp && error)
    return (
      // A click anywhere, on the message too, puts it away.
      <Overlay role="alert" className="z-50 items-center bg-black/60" onOutsideClick={onClose}>
        <p className="rounded bg-secondary p-4 text-accent-danger" onClick={onClose}>
          {error}
        </p>
      </Overlay>
    );
  if (!host) return null;
  const shown = host.wisp;
  return (
    <ModelSettingsPanel
      key={shown.wisp_id}
      isOpen={wisp !== null && policy !== null && wisp.wisp_id === shown.wisp_id}
      wispId={shown.wisp_id}
      wispName={shown.name}
      currentModel={host.policy.current_model ?? shown.ai_model}
      modelLocked={host.policy.model_locked}
      revolverMode={host.policy.revolver_mode}
      autonomousMode={host.policy.autonomous_mode}
      revolverModePool={host.policy.revolver_mode_pool}
      autonomousModePool={host.policy.autonomous_mode_pool}
      chainState={chainState}
      onClose={onClose}
      onUpdate={() => {}}
    />
  );
}

/** The model settings as a dialog the wisp card opens: the frame's chain-state access is its own. */
export function WispModelSettingsDialog(props: Omit<Props, "chainState">) {
  const chainState = useChainStateAccess();
  return <WispModelSettings {...props} chainState={chainState} />;
}
