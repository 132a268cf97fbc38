import { useCallback, useEffect, useState, type ReactNode } from "react";
import type { Wisp } from "../shared/records";
import type { ChainStateAccess } from "../shell/frame/chainState";
import { AnchorBackupCard } from "./AnchorBackupCard";
import { ApiKeysCard } from "./ApiKeysCard";
import { BlockRecallCard } from "./BlockRecallCard";
import { DecisionCard } from "./DecisionCard";
import { GoogleTtsCard } from "./GoogleTtsCard";
import { GpuCard, gpuTitle, type GpuStatus } from "./GpuCard";
import { LocalModelsCard, useModelPulls } from "./LocalModelsCard";
import { SecurityCard, type AutoLock } from "./SecurityCard";
import { SettingsCard } from "./SettingsCard";
import { StreamSilenceSetting } from "./StreamSilenceSetting";
import { Toast, useToast, type ShowToast } from "./toast";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";
import { signInLoad } from "./signInLoads";

type CardId = "apiKeys" | "googleTTS" | "gpuAcceleration" | "blockSettings" | "blockRecall" | "voiceSettings" | "localModels" | "decisionIntelligence" | "security";

export interface SettingsScreenProps {
  roster: Wisp[];
  chainState: ChainStateAccess;
  autoLock: AutoLock;
  onPasswordChanged: (password: string) => void;
  /** The cards other features bring, by column; each sits in this frame, collapsed at first. */
  extraCards?: { left?: ExtraCard[]; rightTop?: ExtraCard[]; right?: ExtraCard[] };
  /** The custom-voice settings the voice feature brings; shown only while the Voices card is open. */
  voicePanel?: ReactNode;
}

/** A section another feature brings: its title and its body, which may use the screen's toast. */
export interface ExtraCard {
  id: string;
  title: ReactNode;
  body: (toast: ShowToast) => ReactNode;
}

/** The Settings tab: collapsible cards in two columns, sharing one toast. */
export function SettingsScreen({ roster, chainState, autoLock, onPasswordChanged, extraCards, voicePanel }: SettingsScreenProps) {
  const [toastShown, toast] = useToast();
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const [collapsed, setCollapsed] = useState<Record<CardId, boolean>>({
    apiKeys: true,
    googleTTS: true,
    gpuAcceleration: true,
    blockSettings: true,
    blockRecall: true,
    voiceSettings: true,
    localModels: true,
    decisionIntelligence: true,
    security: true,
  });
  const [modelsOpened, setModelsOpened] = useState(0);
  const pulls = useModelPulls(toast);
  const [gpu, setGpu] = useState<GpuStatus | null>(null);
  const checkGpu = useCallback(() => {
    if (!userId) return;
    signInLoad("gpuStatus", api.gpuStatus)
      .then((answer) => {
        const status = answer as GpuStatus | null;
        if (status?.success === true) setGpu(status);
      })
      .catch((err) => console.error("Failed to check GPU acceleration:", err));
  }, [userId]);
  useEffect(checkGpu, [checkGpu]);

  const toggle = (id: CardId) => {
    if (id === "localModels" && collapsed.localModels) setModelsOpened((n) => n + 1);
    setCollapsed((c) => ({ ...c, [id]: !c[id] }));
  };
  const card = (id: CardId, title: ReactNode, body: ReactNode) => (
    <SettingsCard title={title} collapsed={collapsed[id]} onToggle={() => toggle(id)}>
      {body}
    </SettingsCard>
  );
  const wispIds = roster.map((w) => w.wisp_id);
  const [extraCollapsed, setExtraCollapsed] = useState<Record<string, boolean>>({});
  const extra = (cards: ExtraCard[] | undefined) =>
    cards?.map((c) => (
      <SettingsCard key={c.id} title={c.title} collapsed={extraCollapsed[c.id] ?? true} onToggle={() => setExtraCollapsed((s) => ({ ...s, [c.id]: !(s[c.id] ?? true) }))}>
        {c.body(toast)}
      </SettingsCard>
    ));

  return (
    <div className="h-full overflow-y-auto p-6" data-screen="settings">
      <h2 className="text-2xl font-bold">Settings</h2>
      <p className="mb-6 text-secondary">Configure API keys and global preferences</p>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <div className="flex flex-col gap-4">
          {card("apiKeys", "🔑 API Keys", <ApiKeysCard toast={toast} />)}
          {card("googleTTS", "🎙️ Google Cloud TTS", <GoogleTtsCard toast={toast} />)}
          {card("blockSettings", "⚓ Anchor & Backup", <AnchorBackupCard wispIds={wispIds} chainState={chainState} toast={toast} />)}
          {card("blockRecall", "🔮 Block Recall", <BlockRecallCard toast={toast} />)}
          {card(
            "voiceSettings",
            "🎤 Voices",
            <>
              <h4 className="font-semibold">Stream Mode</h4>
              <StreamSilenceSetting />
              <hr className="border-glass-border" />
              <h4 className="font-semibold">Custom Voices</h4>
              <p className="text-sm text-secondary">Create unique voices for your Wisps using AI voice design, cloning, or presets.</p>
              {!collapsed.voiceSettings && voicePanel}
            </>,
          )}
          {card("gpuAcceleration", gpuTitle(gpu), <GpuCard status={gpu} onCheck={checkGpu} />)}
          {extra(extraCards?.left)}
          {card("localModels", "📦 Local Models", <LocalModelsCard toast={toast} opened={modelsOpened} pulls={pulls} />)}
        </div>
        <div className="flex flex-col gap-4">
          {extra(extraCards?.rightTop)}
          {card("decisionIntelligence", "🧠 Decision Intelligence", <DecisionCard toast={toast} />)}
          {card("security", "🔐 Security", <SecurityCard autoLock={autoLock} onPasswordChanged={onPasswordChanged} />)}
          {extra(extraCards?.right)}
        </div>
      </div>
      <Toast shown={toastShown} />
    </div>
  );
}
