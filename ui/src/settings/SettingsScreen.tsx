import { useState, type ReactNode } from "react";
import type { Wisp } from "../shared/records";
import type { ChainStateAccess } from "../shell/frame/chainState";
import { AnchorBackupCard } from "./AnchorBackupCard";
import { ApiKeysCard } from "./ApiKeysCard";
import { BlockRecallCard } from "./BlockRecallCard";
import { DecisionCard } from "./DecisionCard";
import { LocalModelsCard, useModelPulls } from "./LocalModelsCard";
import { SecurityCard, type AutoLock } from "./SecurityCard";
import { SettingsCard } from "./SettingsCard";
import { StreamSilenceSetting } from "./StreamSilenceSetting";
import { Toast, useToast } from "./toast";

type CardId = "apiKeys" | "blockSettings" | "blockRecall" | "voiceSettings" | "localModels" | "decisionIntelligence" | "security";

export interface SettingsScreenProps {
  userId: string | null;
  password: string | null;
  roster: Wisp[];
  chainState: ChainStateAccess;
  autoLock: AutoLock;
  onPasswordChanged: (password: string) => void;
  /** The cards other features bring, by column; each sits in this frame. */
  extraCards?: { left?: ReactNode; right?: ReactNode };
}

/** The Settings tab: collapsible cards in two columns, sharing one toast. */
export function SettingsScreen({ userId, password, roster, chainState, autoLock, onPasswordChanged, extraCards }: SettingsScreenProps) {
  const [toastShown, toast] = useToast();
  const [collapsed, setCollapsed] = useState<Record<CardId, boolean>>({
    apiKeys: true,
    blockSettings: true,
    blockRecall: true,
    voiceSettings: true,
    localModels: true,
    decisionIntelligence: true,
    security: true,
  });
  const [modelsOpened, setModelsOpened] = useState(0);
  const pulls = useModelPulls(toast);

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

  return (
    <div className="h-full overflow-y-auto p-6" data-screen="settings">
      <h2 className="text-2xl font-bold">Settings</h2>
      <p className="mb-6 text-secondary">Configure API keys and global preferences</p>
      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <div className="flex flex-col gap-4">
          {card("apiKeys", "🔑 API Keys", <ApiKeysCard userId={userId} password={password} toast={toast} />)}
          {card("blockSettings", "⚓ Anchor & Backup", <AnchorBackupCard userId={userId} wispIds={wispIds} chainState={chainState} toast={toast} />)}
          {card("blockRecall", "🔮 Block Recall", <BlockRecallCard userId={userId} toast={toast} />)}
          {card(
            "voiceSettings",
            "🎤 Voices",
            <>
              <h4 className="font-semibold">Stream Mode</h4>
              <StreamSilenceSetting />
            </>,
          )}
          {extraCards?.left}
          {card("localModels", "📦 Local Models", <LocalModelsCard userId={userId} toast={toast} opened={modelsOpened} pulls={pulls} />)}
        </div>
        <div className="flex flex-col gap-4">
          {card("decisionIntelligence", "🧠 Decision Intelligence", <DecisionCard userId={userId} toast={toast} />)}
          {card("security", "🔐 Security", <SecurityCard userId={userId} autoLock={autoLock} onPasswordChanged={onPasswordChanged} />)}
          {extraCards?.right}
        </div>
      </div>
      <Toast shown={toastShown} />
    </div>
  );
}
