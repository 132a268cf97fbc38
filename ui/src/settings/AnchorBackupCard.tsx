import { useEffect, useState } from "react";
import type { BlockPreferenceArgs, BlockPreferences } from "../shell/commands";
import { errorText } from "../shared/errorText";
import type { ChainStateAccess } from "../shell/frame/chainState";
import { clampThreshold, messagesFor } from "./anchoring";
import type { ShowToast } from "./toast";
import { session } from "../shell/ports";
import { useSettingsApi } from "./api";
import { signInLoad } from "./signInLoads";

const INITIAL: BlockPreferences = {
  individual_auto_anchor: true,
  individual_anchor_threshold: 10,
  group_auto_anchor: true,
  group_anchor_threshold: 5,
  auto_sync_ipfs_on_anchor: true,
  auto_sync_ipfs_periodic: true,
  auto_sync_ipfs_interval: 15,
};
const INTERVALS = [5, 15, 30, 60];

interface Props {
  wispIds: string[];
  chainState: ChainStateAccess;
  toast: ShowToast;
}

export function AnchorBackupCard({ wispIds, chainState, toast }: Props) {
  const api = useSettingsApi();
  const userId = session.use((s) => s.userId);
  const [prefs, setPrefs] = useState(INITIAL);
  const [texts, setTexts] = useState({ individual: "10", group: "5" });
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);

  const adopt = (p: BlockPreferences) => {
    setPrefs(p);
    setTexts({ individual: String(p.individual_anchor_threshold), group: String(p.group_anchor_threshold) });
  };
  const load = async () => {
    if (!userId) return;
    setLoading(true);
    try {
      adopt(await signInLoad("blockPreferences", api.blockPreferences));
    } catch (err) {
      console.error("Failed to load block preferences:", err);
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    void load();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  const refreshChains = () => {
    wispIds.forEach((id) => chainState.invalidateCache(id));
    wispIds.forEach((id) => void chainState.loadChainState(id, true));
  };

  const send = async (change: Partial<BlockPreferenceArgs>, refresh: boolean, failure: [string, string]) => {
    if (!userId) return;
    setSaving(true);
    try {
      adopt(await api.updateBlockPreferences(change));
      if (refresh) refreshChains();
    } catch (err) {
      console.error(failure[0], err);
      toast(`${failure[1]}${errorText(err)}`, "error");
      await load();
    } finally {
      setSaving(false);
    }
  };
  const preference: [string, string] = ["Failed to update preference:", "Error updating preference: "];

  const toggle = (key: keyof BlockPreferences, arg: keyof BlockPreferenceArgs) => {
    const value = !prefs[key];
    setPrefs((p) => ({ ...p, [key]: value }));
    void send({ [arg]: value }, true, preference);
  };

  const commitThreshold = (which: "individual" | "group") => {
    const key = which === "individual" ? "individual_anchor_threshold" : "group_anchor_threshold";
    const value = clampThreshold(texts[which]);
    if (value === prefs[key]) return;
    void send({ [which === "individual" ? "individualAnchorThreshold" : "groupAnchorThreshold"]: value }, true, preference);
  };

  if (loading) return <p className="text-sm text-tertiary">Loading...</p>;

  const check = (label: string, key: keyof BlockPreferences, arg: keyof BlockPreferenceArgs) => (
    <label className="flex items-center gap-2 text-sm">
      <input type="checkbox" checked={prefs[key] as boolean} disabled={saving} onChange={() => toggle(key, arg)} />
      {label}
    </label>
  );
  const threshold = (which: "individual" | "group", empty: number) => (
    <div className="ml-6 flex items-center gap-2 text-sm">
      <span>Anchor every</span>
      <input
        aria-label={`${which === "individual" ? "Individual" : "Group"} anchor threshold`}
        type="number"
        min={5}
        max={50}
        className="glass-input w-20 text-sm"
        value={texts[which]}
        disabled={saving}
        onChange={(e) => setTexts((t) => ({ ...t, [which]: e.target.value }))}
        onBlur={() => commitThreshold(which)}
      />
      <span className="text-tertiary">blocks (~{messagesFor(texts[which], empty)} msgs)</span>
    </div>
  );

  return (
    <>
      <div className="flex flex-col gap-2 rounded-lg border border-glass-border p-3">
        <h4 className="font-semibold">⚓ Auto-Anchor</h4>
        <div className="text-sm font-medium text-secondary">Individual Chat</div>
        {check("Auto-anchor enabled", "individual_auto_anchor", "individualAutoAnchor")}
        {prefs.individual_auto_anchor && threshold("individual", 10)}
        <div className="text-sm font-medium text-secondary">Group Chat</div>
        {check("Auto-anchor enabled", "group_auto_anchor", "groupAutoAnchor")}
        {prefs.group_auto_anchor && threshold("group", 5)}
      </div>
      <div className="flex flex-col gap-2 rounded-lg border border-glass-border p-3">
        <h4 className="font-semibold">☁️ IPFS Backup (Pinata)</h4>
        {check("After each anchor", "auto_sync_ipfs_on_anchor", "autoSyncIpfsOnAnchor")}
        <p className="ml-6 text-xs text-tertiary">Upload to Pinata immediately after every auto-anchor (new CID replaces old)</p>
        {check("Periodic background sync", "auto_sync_ipfs_periodic", "autoSyncIpfsPeriodic")}
        <label className="ml-6 flex items-center gap-2 text-sm">
          Sync every
          <select
            className="glass-input text-sm"
            value={prefs.auto_sync_ipfs_interval}
            disabled={saving || !prefs.auto_sync_ipfs_periodic}
            onChange={(e) => {
              const value = Number(e.target.value);
              setPrefs((p) => ({ ...p, auto_sync_ipfs_interval: value }));
              void send({ autoSyncIpfsInterval: value }, false, ["Failed to update sync interval:", "Error updating sync interval: "]);
            }}
          >
            {INTERVALS.map((m) => (
              <option key={m} value={m}>
                {m} minutes
              </option>
            ))}
          </select>
        </label>
      </div>
    </>
  );
}
