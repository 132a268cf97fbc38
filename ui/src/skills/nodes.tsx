// The map's node renderers. Sizes are graph units; the map's zoom scales them.
import { memo, useEffect, useRef, useState } from "react";
import { Handle, Position, type NodeProps } from "@xyflow/react";
import { FloatingTip, type TipAnchor } from "../shared/FloatingTip";
import { formatXP } from "./catalogue";
import type { AvatarData, SkillNodeData } from "./graph";

const hidden = { opacity: 0, pointerEvents: "none" as const };
const handles = (
  <>
    <Handle type="target" position={Position.Top} style={hidden} isConnectable={false} />
    <Handle type="source" position={Position.Bottom} style={hidden} isConnectable={false} />
  </>
);
const percentOf = (xp: number, max: number) => (max > 0 ? (xp / max) * 100 : 0);

export const AvatarNode = memo(function AvatarNode({ data }: NodeProps) {
  const d = data as AvatarData;
  const [shown, setShown] = useState<"none" | "on" | "fading">("none");
  useEffect(() => {
    if (shown === "none") return;
    const fade = window.setTimeout(() => setShown("fading"), 4000);
    const gone = window.setTimeout(() => setShown("none"), 5000);
    return () => {
      window.clearTimeout(fade);
      window.clearTimeout(gone);
    };
  }, [shown]);
  return (
    <div className="relative flex flex-col items-center" style={{ width: 800, height: 800 }} onClick={() => setShown("on")} data-node="avatar">
      {handles}
      <div
        className="flex h-full w-full items-center justify-center overflow-hidden rounded-full"
        style={{ border: `10px solid ${d.favoriteColor}`, boxShadow: `0 0 120px ${d.favoriteColor}80`, background: "#111" }}
      >
        {d.avatarUrl ? <img src={d.avatarUrl} alt="" className="h-full w-full object-cover" /> : <span style={{ fontSize: 360, color: d.favoriteColor }}>{d.name.charAt(0)}</span>}
      </div>
      {shown !== "none" && (
        <div className="absolute inset-0 flex items-center justify-center rounded-full bg-black/60 transition-opacity duration-1000" style={{ fontSize: 120, opacity: shown === "fading" ? 0 : 1 }}>
          ⭐ {formatXP(d.totalXP || 0)}
        </div>
      )}
      <div className="absolute -bottom-24 rounded-full bg-black/70 px-10 py-3 text-white" style={{ fontSize: 56 }}>
        {d.name}
      </div>
    </div>
  );
});

/** The lines shown while the pointer is over the node that holds this; placed inside the window. */
function Tooltip({ lines }: { lines: string[] }) {
  const marker = useRef<HTMLSpanElement>(null);
  const [anchor, setAnchor] = useState<TipAnchor | null>(null);
  useEffect(() => {
    const node = marker.current?.parentElement;
    if (!node) return;
    const show = () => setAnchor(node.getBoundingClientRect());
    const hide = () => setAnchor(null);
    node.addEventListener("mouseenter", show);
    node.addEventListener("mouseleave", hide);
    return () => {
      node.removeEventListener("mouseenter", show);
      node.removeEventListener("mouseleave", hide);
    };
  }, []);
  return (
    <>
      <span ref={marker} hidden />
      {anchor && (
        <FloatingTip anchor={anchor}>
          {lines.map((l, i) => (
            <div key={i}>{l}</div>
          ))}
        </FloatingTip>
      )}
    </>
  );
}

export const SunNode = memo(function SunNode({ data }: NodeProps) {
  const { skill, category } = data as SkillNodeData;
  const colour = category?.color ?? "#FFD700";
  const pct = percentOf(skill.xp ?? 0, skill.maxXP ?? 0);
  return (
    <div className="group relative transition-transform hover:scale-110" style={{ width: 200, height: 200 }} data-node="sun" data-skill-id={skill.id}>
      {handles}
      <svg className="absolute inset-0" viewBox="0 0 200 200">
        <circle cx="100" cy="100" r="100" fill="none" stroke={colour} strokeWidth="4">
          <animate attributeName="r" values="95;105;95" dur="4s" repeatCount="indefinite" />
          <animate attributeName="opacity" values="0.3;0.6;0.3" dur="4s" repeatCount="indefinite" />
        </circle>
      </svg>
      <div className="absolute inset-2 flex flex-col items-center justify-center rounded-full text-center text-white" style={{ background: `radial-gradient(circle at 35% 35%, ${colour}, ${colour}88 60%, #000 100%)` }}>
        <span style={{ fontSize: 36 }}>{category?.icon ?? "☀️"}</span>
        <span className="px-2 text-sm font-bold leading-tight">{skill.name}</span>
        <span className="text-xs">Level {skill.level ?? 0}</span>
        <div className="mt-1 h-1.5 w-24 overflow-hidden rounded bg-black/40">
          <div className="h-full" style={{ width: `${Math.min(100, pct)}%`, background: `linear-gradient(90deg, ${colour}, #00ff88)` }} />
        </div>
        <span className="text-[10px]">
          {formatXP(skill.xp ?? 0)}/{formatXP(skill.maxXP ?? 0)} XP
        </span>
        {skill.level === 100 && <span className="absolute right-6 top-6">✨</span>}
      </div>
      {!skill.unlocked && <div className="absolute inset-2 flex items-center justify-center rounded-full bg-black/70 text-5xl">🔒</div>}
      <Tooltip lines={[`${category?.icon ?? "☀️"} ${skill.name}`, `Level ${skill.level ?? 0} • ${formatXP(skill.xp ?? 0)}/${formatXP(skill.maxXP ?? 0)} XP (${Math.round(pct)}%)`, `Tier: ${skill.tier}`, skill.description]} />
    </div>
  );
});

function Ring({ size, pct, width }: { size: number; pct: number; width: number }) {
  const r = size / 2 - width;
  const len = 2 * Math.PI * r;
  return (
    <svg className="absolute inset-0 -rotate-90" viewBox={`0 0 ${size} ${size}`}>
      <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke="#00ff88" strokeWidth={width} strokeDasharray={len} strokeDashoffset={len * (1 - Math.min(100, pct) / 100)} style={{ transition: "stroke-dashoffset 0.5s" }} />
    </svg>
  );
}

export const PlanetNode = memo(function PlanetNode({ data }: NodeProps) {
  const { skill, category } = data as SkillNodeData;
  const colour = category?.color ?? "#4A90E2";
  const pct = percentOf(skill.xp ?? 0, skill.maxXP ?? 0);
  const lines = [skill.name];
  if (skill.unlocked) lines.push(`Level ${skill.level ?? 0} • ${formatXP(skill.xp ?? 0)}/${formatXP(skill.maxXP ?? 0)} XP (${Math.round(pct)}%)`, `Tier: ${skill.tier}`);
  if (skill.toolCallReward) lines.push(`🎁 Unlocks: ${skill.toolCallReward}()`);
  return (
    <div className="group relative transition-transform hover:scale-125" style={{ width: 60, height: 60 }} data-node="planet" data-skill-id={skill.id} data-unlocked={skill.unlocked}>
      {handles}
      {skill.unlocked ? (
        <>
          <svg className="absolute -inset-2" viewBox="0 0 76 76">
            <circle cx="38" cy="38" r="30" fill="none" stroke={colour} strokeWidth="2">
              <animate attributeName="r" values="28;35;28" dur="6s" repeatCount="indefinite" />
              <animate attributeName="opacity" values="0.2;0.4;0.2" dur="6s" repeatCount="indefinite" />
            </circle>
          </svg>
          <div className="absolute inset-0 flex flex-col items-center justify-center rounded-full text-white" style={{ background: `radial-gradient(circle at 35% 35%, ${colour}, ${colour}77 70%)` }}>
            <span style={{ fontSize: 18 }}>{skill.icon}</span>
            <span className="text-[9px] font-bold">{skill.level ?? 0}</span>
          </div>
          <Ring size={60} pct={pct} width={3} />
        </>
      ) : (
        <div className="absolute inset-0 flex items-center justify-center rounded-full bg-gray-600 text-lg">🔒</div>
      )}
      {skill.level === 100 && <span className="absolute -right-1 -top-1 text-xs">✨</span>}
      <div className="absolute left-1/2 top-full mt-1 w-max -translate-x-1/2 text-[10px] text-white/80">{skill.name}</div>
      <Tooltip lines={lines} />
    </div>
  );
});

export const MoonNode = memo(function MoonNode({ data }: NodeProps) {
  const { skill, category } = data as SkillNodeData;
  const colour = category?.color ?? "#888";
  const pct = percentOf(skill.xp ?? 0, skill.maxXP ?? 0);
  const label = skill.name.length > 12 ? `${skill.name.slice(0, 12)}...` : skill.name;
  const lines = skill.unlocked ? [skill.name, `Level ${skill.level ?? 0} • ${formatXP(skill.xp ?? 0)}/${formatXP(skill.maxXP ?? 0)} XP`, `${Math.round(pct)}% complete`] : [skill.name, "Locked - complete prerequisite"];
  return (
    <div className="group relative transition-transform hover:scale-150" style={{ width: 30, height: 30 }} data-node="moon" data-skill-id={skill.id}>
      {handles}
      {skill.unlocked ? (
        <>
          <div className="absolute inset-0 flex items-center justify-center rounded-full text-[11px]" style={{ background: colour }}>
            {skill.icon}
          </div>
          <Ring size={30} pct={pct} width={1.5} />
        </>
      ) : (
        <div className="absolute inset-0 flex items-center justify-center rounded-full bg-gray-800 text-[10px]">🔒</div>
      )}
      {skill.level === 100 && <span className="absolute -right-1 -top-1 text-[8px]">✨</span>}
      <div className="absolute left-1/2 top-full mt-0.5 w-max -translate-x-1/2 text-[7px] text-white/70" data-moon-label>
        {label}
      </div>
      <Tooltip lines={lines} />
    </div>
  );
});

export const NODE_TYPES = { avatar: AvatarNode, sun: SunNode, planet: PlanetNode, moon: MoonNode };
