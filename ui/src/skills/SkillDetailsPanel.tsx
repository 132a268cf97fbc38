import { useState } from "react";
import { Button } from "../shared/Button";
import { useSkillsApi } from "./api";
import { formatXP, type Skill, type SkillCategory } from "./catalogue";

const TIERS: Record<string, [string, string]> = {
  novice: ["Novice", "#888888"],
  intermediate: ["Intermediate", "#4A90E2"],
  advanced: ["Advanced", "#9B59B6"],
  expert: ["Expert", "#F39C12"],
};
const NODE_CHIPS: Record<string, string> = { sun: "☀️ Sun", planet: "🪐 Planet", moon: "🌙 Moon" };
export const UNLOCK_THRESHOLD: Record<string, number> = { planet: 100, moon: 50 };

/** What unlocking by hand needs: the parent open and holding enough experience. */
export function unlockState(skill: Skill, skills: Skill[]) {
  const parent = skills.find((s) => s.id === skill.parentSkill);
  const threshold = UNLOCK_THRESHOLD[skill.nodeType] ?? 0;
  const parentXP = parent?.xp ?? 0;
  const can = !skill.unlocked && Boolean(parent) && Boolean(parent?.unlocked) && parentXP >= threshold;
  const reason = !parent ? null : can ? "🔓 Unlock This Skill" : parent.unlocked ? `Need ${formatXP(threshold - parentXP)} more XP in ${parent.name}` : `Unlock ${parent.name} first`;
  return { parent, threshold, parentXP, can, reason };
}

interface Props {
  skill: Skill;
  category: SkillCategory | undefined;
  skills: Skill[];
  wispId: string;
  onClose: () => void;
  onUnlocked: () => void;
}

export function SkillDetailsPanel({ skill, category, skills, wispId, onClose, onUnlocked }: Props) {
  const api = useSkillsApi();
  const [unlocking, setUnlocking] = useState(false);
  const colour = category?.color ?? "#888";
  const tier = TIERS[skill.tier] ?? [skill.tier, "#888"];
  const pct = skill.maxXP ? ((skill.xp ?? 0) / skill.maxXP) * 100 : 0;
  const u = unlockState(skill, skills);

  const unlock = async () => {
    if (unlocking) return;
    setUnlocking(true);
    try {
      await api.unlockSkill(wispId, skill.id);
      onUnlocked();
    } catch (err) {
      console.error("Failed to unlock skill:", err);
    } finally {
      setUnlocking(false);
    }
  };

  return (
    <aside className="flex h-full w-96 shrink-0 flex-col gap-3 overflow-y-auto p-4" style={{ borderLeft: `4px solid ${colour}`, background: `${colour}10` }} data-skill-details={skill.id}>
      <div className="flex items-start gap-2">
        <span className="text-3xl">{category?.icon}</span>
        <div className="flex-1">
          <h3 className="text-xl font-bold">{skill.name}</h3>
          <p className="text-sm text-secondary">{category?.name ?? "Unknown Category"}</p>
        </div>
        <button type="button" aria-label="Close" className="text-2xl" onClick={onClose}>
          ×
        </button>
      </div>
      <div className="flex flex-wrap gap-2 text-xs">
        <span className="rounded-full px-2 py-0.5" style={{ color: tier[1], border: `1px solid ${tier[1]}` }}>
          {tier[0]}
        </span>
        <span className="rounded-full bg-white/10 px-2 py-0.5">{NODE_CHIPS[skill.nodeType] ?? skill.nodeType}</span>
        {!skill.unlocked && <span className="rounded-full bg-white/10 px-2 py-0.5">🔒 Locked</span>}
      </div>
      <div className="glass-card p-3 text-sm">{skill.description}</div>
      {skill.unlocked && (
        <div className="text-sm">
          <div className="flex justify-between">
            <span>Level</span>
            <span className="font-bold">{skill.level ?? 0}</span>
          </div>
          <div className="flex justify-between">
            <span>Experience</span>
            <span>
              {formatXP(skill.xp ?? 0)} / {formatXP(skill.maxXP ?? 0)} XP
            </span>
          </div>
          <div className="mt-1 h-2 overflow-hidden rounded bg-black/40">
            <div className="h-full" style={{ width: `${Math.min(100, pct)}%`, background: colour }} />
          </div>
          <div className="text-right text-xs">{pct.toFixed(1)}%</div>
        </div>
      )}
      {skill.prerequisite && (
        <div className="text-sm">
          <h4 className="font-semibold">Prerequisites</h4>
          <p>🔗 Requires: {skill.prerequisite}</p>
        </div>
      )}
      {skill.toolCallReward && (
        <div className="text-sm">
          <h4 className="font-semibold">Reward</h4>
          <p>
            🎁 <code>{skill.toolCallReward}()</code>
          </p>
          <p className="text-xs text-secondary">Unlocked at max level</p>
        </div>
      )}
      {skill.evidence?.length > 0 && (
        <div className="text-sm">
          <h4 className="font-semibold">Evidence ({skill.evidence.length})</h4>
          <ul className="max-h-40 overflow-y-auto">
            {skill.evidence.map((e, i) => (
              <li key={i} className="border-b border-white/10 py-1">
                {typeof e === "string" ? (
                  e
                ) : (
                  <>
                    <div className="font-mono text-xs">{e.block_id}</div>
                    {e.description && <div>{e.description}</div>}
                    {e.xp_gained !== undefined && <div className="text-xs">+{formatXP(e.xp_gained)} XP</div>}
                  </>
                )}
              </li>
            ))}
          </ul>
        </div>
      )}
      <div className="text-sm">
        <h4 className="font-semibold">Stats</h4>
        <dl className="grid grid-cols-2 gap-1">
          <dt className="text-secondary">Node Type</dt>
          <dd>{skill.nodeType.charAt(0).toUpperCase() + skill.nodeType.slice(1)}</dd>
          <dt className="text-secondary">Tier</dt>
          <dd style={{ color: tier[1] }}>{tier[0]}</dd>
          <dt className="text-secondary">Max XP</dt>
          <dd>{formatXP(skill.maxXP ?? 0)}</dd>
          <dt className="text-secondary">Status</dt>
          <dd>{skill.unlocked ? "✅ Unlocked" : "🔒 Locked"}</dd>
        </dl>
      </div>
      {!skill.unlocked && (
        <div className="text-sm">
          <h4 className="font-semibold">Unlock Requirements</h4>
          {u.parent ? (
            <>
              <p>Parent skill: {u.parent.name}</p>
              <p>Required XP: {u.threshold} XP</p>
              <p>Current XP: {formatXP(u.parentXP)} XP</p>
              <Button className="mt-2 w-full" size="sm" disabled={!u.can || unlocking} onClick={() => void unlock()}>
                {unlocking ? "Unlocking..." : u.reason}
              </Button>
            </>
          ) : (
            <p>This skill should be unlocked by default.</p>
          )}
        </div>
      )}
      {skill.level === 100 && (
        <div className="glass-card p-3 text-center">
          <div className="text-3xl">🏆</div>
          <div className="font-bold">Mastered!</div>
          {skill.toolCallReward && <div className="text-sm">Tool unlocked: {skill.toolCallReward}</div>}
        </div>
      )}
    </aside>
  );
}
