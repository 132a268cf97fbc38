import type { MouseEvent, ReactNode } from "react";
import { Button } from "../../shared/Button";
import type { Wisp } from "../../shared/records";
import { emit } from "../../shell/native";
import type { WispConfigChanges } from "../wispActions";
import { Avatar } from "./Avatar";
import { ColorEditor, ModelEditor, VoiceEditor } from "./editors";
import { errorMessage } from "../../shared/errorText";
import { useTip } from "../../shared/useTip";

/** The avatar's tip: it flips the card, so it is the page's own and goes with the front face. */
export const FLIP_TIP = "Click to flip • Drag to reorder";

export interface ModelMode {
  modelLocked: boolean;
  revolverMode: boolean;
  autonomousMode: boolean;
}

interface FrontFaceProps {
  wisp: Wisp;
  color: string;
  avatarSrc: string | null;
  mode: ModelMode;
  onUpdateConfig: (changes: WispConfigChanges) => Promise<void>;
  /** The freshest evaluation model of the wisp, read when the main model is saved. */
  currentEvaluationModel: () => string | null | undefined;
  onAvatarClick: () => void;
  onChat: () => void;
  onReset?: () => void;
  onIpfs: () => void;
  onDelete: () => void;
  onModelSettings: () => void;
}

const stop = (fn: () => void) => (e: MouseEvent) => {
  e.stopPropagation();
  fn();
};

const Line = ({ label, children }: { label: string; children: ReactNode }) => (
  <div className="flex min-w-0 items-center gap-2 text-xs">
    <span className="shrink-0 text-tertiary">{label}</span>
    <span className="min-w-0 flex-1 truncate text-primary">{children}</span>
  </div>
);

/** The card's front: the wisp's identity and its settings, each editable in place. */
export function FrontFace(p: FrontFaceProps) {
  const flipTip = useTip(FLIP_TIP);
  const { wisp } = p;
  const settingsChanged = () => void emit("wisp-settings-changed", { wispId: wisp.wisp_id }).catch(() => {});

  const toggleTts = async () => {
    try {
      await p.onUpdateConfig({ tts_enabled: !wisp.tts_enabled });
      settingsChanged();
    } catch (err) {
      window.alert(`Failed to toggle TTS: ${errorMessage(err)}`);
    }
  };

  const saveModel = async (model: string) => {
    await p.onUpdateConfig({ ai_model: model });
    // A wisp judged by the small local model would judge itself: move its evaluation elsewhere,
    // but only when it really is on the default, never over a model the user chose.
    const evaluation = p.currentEvaluationModel() || "llama3.2";
    if (model === "llama3.2" && evaluation === "llama3.2") await p.onUpdateConfig({ evaluation_model: "mistral:7b" });
    void emit("wisp-model-changed", { wispId: wisp.wisp_id, newModel: model }).catch(() => {});
    settingsChanged();
  };

  return (
    <div className="flex h-full flex-col gap-2 p-4">
      <div className="flex items-center justify-between">
        <button
          type="button"
          title={wisp.tts_enabled ? "TTS Enabled - Click to disable" : "TTS Disabled - Click to enable"}
          aria-label={wisp.tts_enabled ? "TTS Enabled - Click to disable" : "TTS Disabled - Click to enable"}
          aria-pressed={Boolean(wisp.tts_enabled)}
          onClick={stop(() => void toggleTts())}
          className="cursor-pointer text-lg"
        >
          {wisp.tts_enabled ? "🔊" : "🔇"}
        </button>
        <button
          type="button"
          title="Model settings (Lock / Revolver mode)"
          aria-label="Model settings (Lock / Revolver mode)"
          onClick={stop(p.onModelSettings)}
          className={`cursor-pointer rounded px-1 text-lg ${p.mode.modelLocked || p.mode.revolverMode ? "bg-accent-primary/25" : ""}`}
        >
          ⚙
        </button>
      </div>
      <div className="flex min-w-0 flex-col items-center gap-1">
        <button type="button" aria-label={FLIP_TIP} {...flipTip.tipProps} onClick={p.onAvatarClick} className="cursor-pointer">
          <Avatar src={p.avatarSrc} name={wisp.name} color={p.color} />
        </button>
        {flipTip.tip}
        <h3 title={wisp.name} className="w-full truncate text-center font-display text-lg font-bold text-primary">
          {wisp.name}
        </h3>
        <p title={wisp.wisp_id} className="w-full truncate text-center font-mono text-xs text-tertiary">
          {wisp.wisp_id}
        </p>
      </div>
      {/* An open editor makes this part scroll, so the buttons below always stay in the card. */}
      <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-1 overflow-y-auto">
        {wisp.home_blockchain && (
          <Line label="Blockchain:">
            {wisp.home_blockchain === "bitcoincash" ? (
              <span className="flex items-center gap-1">
                <img src="/bitcoin_cash_logo.svg" alt="" className="h-3 w-3" />
                Bitcoin Cash
              </span>
            ) : (
              wisp.home_blockchain
            )}
          </Line>
        )}
        <ModelEditor
          label="Main Model:"
          title="Edit model"
          value={wisp.ai_model}
          storedProvider={wisp.ai_provider}
          unfoldInTurn
          stopOpenClick
          failure="Failed to update model: "
          save={saveModel}
        />
        <VoiceEditor
          value={wisp.voice_model ?? ""}
          save={async (voice) => {
            await p.onUpdateConfig({ voice_model: voice });
            settingsChanged();
          }}
        />
        <ColorEditor
          value={p.color}
          save={async (c) => {
            await p.onUpdateConfig({ favorite_color: c });
            settingsChanged();
          }}
        />
        <ModelEditor
          label="Evaluation Model:"
          title="Edit evaluation model"
          value={wisp.evaluation_model || "llama3.2"}
          unfoldInTurn={false}
          failure="Failed to update evaluation model: "
          save={(m) => p.onUpdateConfig({ evaluation_model: m })}
        />
        {wisp.creator && <Line label="Creator:">{wisp.creator}</Line>}
        {wisp.memory_blocks_count !== undefined && wisp.memory_blocks_count !== null && (
          <Line label="Blocks:">{wisp.memory_blocks_count.toLocaleString()}</Line>
        )}
      </div>
      <div className="mt-auto grid shrink-0 grid-cols-2 gap-2">
        <Button size="sm" onClick={stop(p.onChat)}>
          Chat
        </Button>
        {p.onReset && (
          <Button size="sm" variant="secondary" onClick={stop(p.onReset)}>
            Reset
          </Button>
        )}
        <Button size="sm" variant="secondary" title="Backup this Wisp to IPFS" onClick={stop(p.onIpfs)}>
          ☁ IPFS
        </Button>
        <Button size="sm" variant="danger" onClick={stop(p.onDelete)}>
          Delete
        </Button>
      </div>
    </div>
  );
}
