import { useEffect, useMemo, useRef, useState } from "react";
import { Background, MiniMap, ReactFlow, type Edge, type Node } from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import type { Wisp } from "../shared/records";
import { session } from "../shell/ports";
import { wispAvatarAddress } from "../shell/wispAvatar";
import { ALWAYS_AVAILABLE_TOOLS, categoryById, formatXP, SKILL_CATEGORIES, TOOL_DISPLAY_INFO, type Skill } from "./catalogue";
import { buildSkillGraph, totalXPOf, type SkillNodeData } from "./graph";
import { DEFAULT_FILTERS, type GridFilters } from "./grid";
import { loadForScreen } from "./loadSkills";
import { useSkillsApi } from "./api";
import { NODE_TYPES } from "./nodes";
import { SkillDetailsPanel } from "./SkillDetailsPanel";
import { SkillGrid } from "./SkillGrid";

export interface SkillsTabProps {
  wisps: Wisp[];
  selectedIds: string[];
}

interface Shown {
  /** Whose skills these are: the screen shows them under that wisp alone. */
  wispId: string | null;
  skills: Skill[];
  nodes: Node[];
  edges: Edge[];
}
const EMPTY: Shown = { wispId: null, skills: [], nodes: [], edges: [] };

/** The Skills tab: the selected wisp's skills as a star map or a grid, with the details panel. */
export function SkillsTab({ wisps, selectedIds }: SkillsTabProps) {
  const api = useSkillsApi();
  // The avatar lies below the signed-in user's data directory, in a folder named for the user.
  const userId = session.use((s) => s.userId);
  const dataDir = session.use((s) => s.dataDir ?? null);
  const wisp = wisps.find((w) => w.wisp_id === selectedIds[0]) ?? null;
  const [shown, setShown] = useState<Shown>(EMPTY);
  const [selectedSkill, setSelectedSkill] = useState<string | null>(null);
  const [view, setView] = useState<"tree" | "grid">("tree");
  const [branchesOpen, setBranchesOpen] = useState(true);
  const [toolsOpen, setToolsOpen] = useState(true);
  const [filters, setFilters] = useState<GridFilters>(DEFAULT_FILTERS);
  // Every load takes a ticket; an answer whose ticket is no longer the latest belongs to a wisp
  // (or user) that is no longer shown, and is dropped.
  const ticket = useRef(0);

  const shownFor = (w: Wisp, skills: Skill[]): Shown => {
    const total = totalXPOf(skills);
    const { nodes, edges } = buildSkillGraph(w, skills, wispAvatarAddress(w, userId, dataDir), total);
    return { wispId: w.wisp_id, skills, nodes, edges };
  };

  useEffect(() => {
    const mine = ++ticket.current;
    if (!wisp || !userId) {
      setShown(EMPTY);
      return;
    }
    const wispId = wisp.wisp_id;
    void loadForScreen(wispId, { get: () => api.skills(wispId), save: (skillsJson) => api.saveSkills(wispId, skillsJson) }, (skills) => shownFor(wisp, skills)).then((next) => {
      if (ticket.current === mine) setShown(next);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wisp, userId]);

  const reload = async () => {
    if (!wisp || !userId) return;
    const mine = ++ticket.current;
    try {
      const a = await api.skills(wisp.wisp_id);
      if (ticket.current === mine && a?.success && a.skills) setShown(shownFor(wisp, a.skills as Skill[]));
    } catch (err) {
      console.error("Failed to reload skills:", err);
    }
  };

  // Until the selected wisp's own list arrives, nothing of another wisp's stands in its place: not
  // the map, not the lists, not the details panel, which would act for this wisp on that data.
  const current = wisp && shown.wispId === wisp.wisp_id ? shown : EMPTY;
  const { skills } = current;
  const branchTotals = useMemo(() => SKILL_CATEGORIES.map((c) => ({ c, xp: skills.filter((s) => s.category === c.id).reduce((n, s) => n + (s.xp ?? 0), 0) })), [skills]);
  const skillTools = useMemo(
    () =>
      skills
        .map((s, i) => ({ s, i }))
        .filter(({ s }) => s.unlocked && s.toolCallReward)
        .sort((a, b) => (b.s.level ?? 0) - (a.s.level ?? 0) || a.i - b.i)
        .map(({ s }) => s),
    [skills],
  );
  const coreTools = useMemo(() => {
    const rewards = new Set(skills.map((s) => s.toolCallReward).filter(Boolean));
    return ALWAYS_AVAILABLE_TOOLS.filter((t) => !rewards.has(t));
  }, [skills]);

  if (!wisp) {
    return (
      <div className="flex h-full flex-col items-center justify-center text-center" data-screen="skills">
        <div className="text-6xl">🌟</div>
        <h2 className="text-2xl font-bold">Select a Wisp</h2>
        <p className="text-secondary">Choose a wisp from the roster to view their skill tree</p>
      </div>
    );
  }

  const skill = selectedSkill ? skills.find((s) => s.id === selectedSkill) : undefined;

  return (
    <div className="flex h-full flex-col" data-screen="skills">
      <div className="flex gap-2 p-2">
        {(["tree", "grid"] as const).map((v) => (
          <button key={v} type="button" className={`rounded-lg px-3 py-1.5 text-sm ${view === v ? "bg-white/20 font-semibold" : "bg-white/5"}`} onClick={() => setView(v)}>
            {v === "tree" ? "🌳 Tree View" : "📋 Grid View"}
          </button>
        ))}
      </div>
      <div className="flex min-h-0 flex-1">
        <div className="relative min-w-0 flex-1">
          {view === "tree" ? (
            <div className="absolute inset-0" style={{ background: "radial-gradient(ellipse at 20% 30%, #2a1a5e55, transparent 50%), radial-gradient(ellipse at 80% 70%, #0e4a5e55, transparent 50%), #0a0e27" }} data-skill-map>
              <ReactFlow
                key={current.nodes.length === 0 ? "empty" : `${wisp.wisp_id}-${current.nodes.length}`}
                nodes={current.nodes}
                edges={current.edges}
                nodeTypes={NODE_TYPES}
                defaultViewport={{ x: 0, y: 0, zoom: 0.3 }}
                fitView
                minZoom={0.05}
                maxZoom={5}
                nodesDraggable={false}
                nodesConnectable={false}
                elementsSelectable={false}
                edgesFocusable={false}
                proOptions={{ hideAttribution: true }}
                onNodeClick={(_, node) => node.id !== "avatar" && setSelectedSkill(node.id)}
              >
                <Background color="#ffffff" gap={60} size={1.2} bgColor="transparent" />
                <MiniMap
                  pannable
                  zoomable
                  nodeStrokeWidth={3}
                  nodeBorderRadius={2}
                  nodeColor={(n) => {
                    if (n.type === "avatar") return "#00ff88";
                    if (n.type === "moon") return "#444";
                    const c = (n.data as SkillNodeData).category?.color;
                    return c ?? (n.type === "sun" ? "#888" : "#666");
                  }}
                />
              </ReactFlow>
              {/* One column: in a short window the two panels share its height, each scrolling, instead of overlapping. */}
              <div className="pointer-events-none absolute bottom-3 left-3 top-3 flex w-[280px] flex-col justify-between gap-3">
              <div className="glass-card pointer-events-auto flex min-h-0 shrink flex-col p-3" data-branches>
                <button type="button" className="flex w-full items-center justify-between font-semibold" onClick={() => setBranchesOpen((o) => !o)}>
                  Branches <span style={{ transform: branchesOpen ? "rotate(180deg)" : "none" }}>▼</span>
                </button>
                {branchesOpen && (
                  <ul className="mt-2 flex min-h-0 flex-col gap-1 overflow-y-auto text-sm">
                    {branchTotals.map(({ c, xp }) => (
                      <li key={c.id} className="flex items-center gap-2">
                        <span className="inline-block h-2 w-2 rounded-full" style={{ background: c.color }} />
                        {c.icon} {c.name}
                        <span className={`ml-auto rounded px-1.5 text-xs ${xp > 0 ? "bg-accent-green/30 font-bold" : "bg-white/10"}`} data-branch-xp={c.id}>
                          {formatXP(xp)}
                        </span>
                      </li>
                    ))}
                  </ul>
                )}
              </div>
              <div className="glass-card pointer-events-auto flex max-h-[400px] min-h-0 shrink flex-col p-3" data-tools>
                <button type="button" className="flex w-full items-center gap-2 font-semibold" onClick={() => setToolsOpen((o) => !o)}>
                  🔓 Tools <span className="rounded bg-white/10 px-1.5 text-xs" data-tools-badge>{ALWAYS_AVAILABLE_TOOLS.length}</span>
                  <span className="ml-auto" style={{ transform: toolsOpen ? "none" : "rotate(180deg)" }}>
                    ▼
                  </span>
                </button>
                {toolsOpen && (
                  <div className="mt-2 overflow-y-auto text-sm">
                    {skillTools.length > 0 && (
                      <>
                        <h4 className="text-xs font-semibold text-secondary">Skill Tools ({skillTools.length})</h4>
                        {skillTools.map((s) => (
                          <button key={s.id} type="button" className="flex w-full items-center gap-2 py-0.5 text-left hover:bg-white/10" onClick={() => setSelectedSkill(s.id)}>
                            <span className="inline-block h-2 w-2 rounded-full" style={{ background: categoryById(s.category)?.color ?? "#888" }} />
                            {s.icon} {s.name}
                            <span className="ml-auto text-xs text-tertiary">
                              Lvl {s.level ?? 0} • {s.toolCallReward}
                            </span>
                          </button>
                        ))}
                      </>
                    )}
                    {coreTools.length > 0 && (
                      <>
                        <h4 className="mt-2 text-xs font-semibold text-secondary">Core Tools ({coreTools.length})</h4>
                        {coreTools.map((t) => {
                          const info = TOOL_DISPLAY_INFO[t] ?? { name: t, description: "", icon: "🔧" };
                          return (
                            <div key={t} className="py-0.5" title={info.description}>
                              {info.icon} {info.name} <span className="text-xs text-tertiary">{info.description}</span>
                            </div>
                          );
                        })}
                      </>
                    )}
                  </div>
                )}
              </div>
              </div>
            </div>
          ) : (
            <SkillGrid skills={skills} selectedId={selectedSkill} onSelect={setSelectedSkill} filters={filters} onFilters={setFilters} />
          )}
        </div>
        {skill && (
          <SkillDetailsPanel
            skill={skill}
            category={categoryById(skill.category)}
            skills={skills}
            wispId={wisp.wisp_id}
            onClose={() => setSelectedSkill(null)}
            onUnlocked={() => void reload()}
          />
        )}
      </div>
    </div>
  );
}
