import { useEffect, useRef, useState, type HTMLAttributes, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { useSeen } from "../../shared/useSeen";
import type { Wisp } from "../../shared/records";
import { useChainStateAccess } from "../../shell/frame/chainState";
import { loadedRoster, session } from "../../shell/ports";
import { useTabStore } from "../../shell/tabs/tabStore";
import { useAvatarVersions, useWispAvatarAddress } from "../../shell/wispAvatar";
import { modelCatalog, wispDialogs } from "../../shell/wispServices";
import { updateWispConfig, type WispConfigChanges } from "../wispActions";
import { wispColor } from "../wispColor";
import { BlockchainFace } from "./BlockchainFace";
import { FrontFace, type ModelMode } from "./FrontFace";
import { IpfsBackupDialog } from "./IpfsBackupDialog";
import { wispsApi } from "../api";

export interface WispFlipCardProps {
  wisp: Wisp;
  /** Called after the card changed the wisp (settings, avatar). */
  onChanged?: () => void;
  /** The Dashboard's reset confirmation; without it there is no "Reset". */
  onReset?: (wisp: Wisp) => void;
  /** Makes the avatar the handle for dragging the card to a new place. */
  dragHandleProps?: HTMLAttributes<HTMLElement>;
  /**
   * The frame's delete confirmation: it outlives the card, which goes with its wisp, so it can
   * tell what the deletion did afterwards.
   */
  onDelete?: (wisp: Wisp) => void;
}

const FACES = ["front", "blockchain", "visualizer"] as const;
type Face = (typeof FACES)[number];
/** How long the card stays squeezed before the next face shows. */
export const FLIP_MS = 200;

/** One wisp on the Dashboard: a card of three faces the user flips through. */
/**
 * The card's model modes from the stored preferences. Preferences saved before autonomous mode
 * existed lack it: the wisp then chose its own model exactly when it was neither locked nor revolving.
 */
export function modeFromPreferences(p: { model_locked?: boolean; revolver_mode?: boolean; autonomous_mode?: boolean | null }): ModelMode {
  const modelLocked = p.model_locked === true;
  const revolverMode = p.revolver_mode === true;
  const autonomousMode = typeof p.autonomous_mode === "boolean" ? p.autonomous_mode : !modelLocked && !revolverMode;
  return { modelLocked, revolverMode, autonomousMode };
}

export function WispFlipCard({ wisp, onChanged, onReset, dragHandleProps, onDelete }: WispFlipCardProps) {
  const userId = session.use((s) => s.userId);
  const password = session.use((s) => s.password);
  const allWisps = loadedRoster.use((r) => r.roster);
  const selected = useTabStore((s) => (s.selectionByTab.wisps ?? []).includes(wisp.wisp_id));
  const toggleSelection = useTabStore((s) => s.toggleSelection);
  const switchTabAndSelect = useTabStore((s) => s.switchTabAndSelect);
  const chainState = useChainStateAccess();
  const color = wispColor(wisp);

  const [face, setFace] = useState<Face>("front");
  const [squeezed, setSqueezed] = useState(false);
  const flipping = useRef(false);
  const [mode, setMode] = useState<ModelMode>({ modelLocked: false, revolverMode: false, autonomousMode: false });
  const [modelSettingsOpen, setModelSettingsOpen] = useState(false);
  const [ipfsOpen, setIpfsOpen] = useState(false);

  useEffect(() => void modelCatalog.get().fetchModels(), []);

  const loadPreferences = () => {
    if (!userId || password === null) return;
    wispsApi.now
      .modelPreferences(wisp.wisp_id)
      .then((p) => {
        if (p?.success !== true) return;
        setMode(modeFromPreferences(p));
      })
      .catch((err) => console.error("Failed to load model preferences:", err));
  };
  // Asked for once the card comes near the screen: with a long roster most cards start out of view.
  const cardRef = useRef<HTMLElement>(null);
  const seen = useSeen(cardRef);
  useEffect(() => {
    if (seen) loadPreferences();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [seen, userId, wisp.wisp_id, password]);

  const flip = () => {
    if (flipping.current) return;
    flipping.current = true;
    setSqueezed(true);
    setTimeout(() => {
      setFace((f) => FACES[(FACES.indexOf(f) + 1) % FACES.length]);
      setSqueezed(false);
      flipping.current = false;
    }, FLIP_MS);
  };

  const onUpdateConfig = async (changes: WispConfigChanges) => {
    await updateWispConfig(wisp.wisp_id, changes, chainState);
    onChanged?.();
  };

  const onFrontClick = (e: MouseEvent) => toggleSelection(wisp.wisp_id, e.ctrlKey || e.metaKey, e.shiftKey);
  const avatar = useWispAvatarAddress(wisp);
  const { ModelSettingsDialog, VisualizerFace } = wispDialogs();
  const ring = mode.revolverMode ? "inset 0 0 0 2px rgb(34 197 94 / 0.7)" : mode.autonomousMode ? "inset 0 0 0 2px rgb(168 85 247 / 0.7)" : undefined;

  return (
    <article
      ref={cardRef}
      aria-label={`Wisp ${wisp.name}`}
      data-wisp-id={wisp.wisp_id}
      data-face={face}
      className="glass-card relative h-[30rem] w-full min-w-0 overflow-hidden transition-[transform,opacity] duration-200"
      style={{
        transform: squeezed ? "scaleX(0)" : "scaleX(1)",
        outline: selected ? `2px solid ${color}` : undefined,
        boxShadow: face === "front" ? ring : undefined,
      }}
    >
      <div className="h-full transition-opacity duration-300" style={{ opacity: squeezed ? 0 : 1 }}>
        {face === "front" && (
          <div className="h-full" onClick={onFrontClick} {...dragHandleProps}>
            <FrontFace
              wisp={wisp}
              color={color}
              avatarSrc={avatar}
              mode={mode}
              onUpdateConfig={onUpdateConfig}
              currentEvaluationModel={() => loadedRoster.get().roster.find((w) => w.wisp_id === wisp.wisp_id)?.evaluation_model ?? wisp.evaluation_model}
              onAvatarClick={flip}
              onChat={() => switchTabAndSelect("dashboard", wisp.wisp_id)}
              onReset={onReset && (() => onReset(wisp))}
              onIpfs={() => setIpfsOpen(true)}
              onDelete={() => onDelete?.(wisp)}
              onModelSettings={() => setModelSettingsOpen(true)}
            />
          </div>
        )}
        {face === "blockchain" && (
          <BlockchainFace
            wisp={wisp}
            allWisps={allWisps}
            shown
            onFlip={flip}
            onAvatarChanged={() => {
              useAvatarVersions.getState().changed(wisp.wisp_id);
              onChanged?.();
            }}
          />
        )}
        {face === "visualizer" &&
          (VisualizerFace ? (
            <VisualizerFace wisp={wisp} onFlip={flip} />
          ) : (
            <div className="flex h-full flex-col gap-3 p-4">
              <div className="flex items-center justify-between">
                <h3 className="font-display text-sm font-bold text-primary">Visualizer</h3>
                <button type="button" title="Flip to front" aria-label="Flip to front" onClick={flip} className="cursor-pointer px-1">
                  🔄
                </button>
              </div>
              <p className="text-sm text-tertiary">This wisp's audio visualizer settings will be here.</p>
            </div>
          ))}
      </div>
      {/* Dialogs are drawn over the page, outside the card's transform and clipping. */}
      {modelSettingsOpen && ModelSettingsDialog && createPortal(
        <ModelSettingsDialog
          wisp={wisp}
          onClose={() => {
            setModelSettingsOpen(false);
            loadPreferences();
          }}
        />,
        document.body,
      )}
      {ipfsOpen && createPortal(<IpfsBackupDialog wisp={wisp} onClose={() => setIpfsOpen(false)} />, document.body)}
    </article>
  );
}
