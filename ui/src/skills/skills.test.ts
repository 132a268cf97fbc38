import { describe, expect, it, vi } from "vitest";
import { createDefaultSkills, formatXP, SKILL_CATEGORIES, SKILL_DEFINITIONS, type Skill } from "./catalogue";
import { buildSkillGraph } from "./graph";
import { DEFAULT_FILTERS, gridList, groupHeader } from "./grid";
import { loadSkills } from "./loadSkills";
import { unlockState } from "./SkillDetailsPanel";

const WISP = { wisp_id: "w1", name: "Nova", favorite_color: "#00ff88" };

describe("the catalogue", () => {
  it("seeds 141 skills in catalogue order, suns open, all at zero", () => {
    const list = createDefaultSkills("w1");
    expect(list).toHaveLength(141);
    const count = (t: string) => list.filter((s) => s.nodeType === t).length;
    expect([count("sun"), count("planet"), count("moon")]).toEqual([8, 40, 93]);
    expect(list.filter((s) => s.unlocked).map((s) => s.nodeType)).toEqual(Array(8).fill("sun"));
    expect(new Set(list.map((s) => `${s.tier}/${s.level}/${s.xp}/${s.evidence.length}`))).toEqual(new Set(["novice/0/0/0"]));
    expect([0, 14, 140].map((i) => list[i].id)).toEqual(["ai_reasoning", "social_intelligence", "cashtoken_operations"]);
    expect(new Set(list.map((s) => s.id)).size).toBe(141);
    const rewards = list.map((s) => s.toolCallReward).filter(Boolean);
    expect(new Set(rewards).size).toBe(rewards.length);
    expect(rewards).toHaveLength(101);
    expect(createDefaultSkills("other")).toEqual(list);
  });

  it("writes absent fields as no key at all, in the record's key order", () => {
    const list = createDefaultSkills("w1");
    const json = (id: string) => JSON.parse(JSON.stringify(list.find((s) => s.id === id)));
    expect(Object.keys(json("ai_reasoning"))).toEqual(["id", "name", "description", "category", "nodeType", "tier", "level", "xp", "maxXP", "unlocked", "toolCallReward", "icon", "evidence"]);
    expect(json("pattern_recognition")).not.toHaveProperty("prerequisite");
    expect(json("pattern_recognition").parentSkill).toBe("ai_reasoning");
    expect(json("trend_detection")).not.toHaveProperty("toolCallReward");
    expect(json("grandmaster").description).toBe("Reach 1600 ELO");
    const memory = SKILL_DEFINITIONS.memory_recall.map((d) => d.nodeType);
    expect(memory.slice(0, 6)).toEqual(["sun", "planet", "planet", "planet", "planet", "planet"]);
    expect(SKILL_CATEGORIES.map((c) => SKILL_DEFINITIONS[c.id].filter((d) => d.nodeType === "moon").length)).toEqual([8, 10, 12, 13, 10, 10, 22, 8]);
  });

  it.each([
    [12, "12"],
    [12.25, "12.3"],
    [12.04, "12"],
    [0.05, "0.1"],
    [4.96, "5"],
  ])("formatXP(%s) is %s", (n, text) => expect(formatXP(n)).toBe(text));
});

describe("the star map", () => {
  it("has 142 nodes and 141 edges for the default list, each within its orbit", () => {
    const list = createDefaultSkills("w1");
    const { nodes, edges } = buildSkillGraph(WISP, list, null, 0);
    expect([nodes.length, edges.length]).toEqual([142, 141]);
    const centre = (id: string) => {
      const n = nodes.find((x) => x.id === id)!;
      const half = { avatar: 400, sun: 100, planet: 30, moon: 15 }[n.type as string]!;
      return { x: n.position.x + half, y: n.position.y + half };
    };
    const dist = (a: string, b: string) => Math.hypot(centre(a).x - centre(b).x, centre(a).y - centre(b).y);
    for (const s of list) {
      if (s.nodeType === "sun") expect(dist(s.id, "avatar")).toBeGreaterThanOrEqual(900 - 1e-6);
      if (s.nodeType === "sun") expect(dist(s.id, "avatar")).toBeLessThanOrEqual(2500 + 1e-6);
      if (s.nodeType === "planet") expect(dist(s.id, s.parentSkill!)).toBeLessThanOrEqual(500);
      if (s.nodeType === "moon") expect(dist(s.id, s.parentSkill!)).toBeLessThanOrEqual(120);
    }
    expect(edges.find((e) => e.id === "edge-avatar-coding")?.style).toEqual({ stroke: "#FFD700", strokeWidth: 2, strokeDasharray: "5,5" });
    expect(edges.find((e) => e.id === "edge-coding-testing")).toMatchObject({ animated: false, style: { stroke: "#444" } });
  });

  it("leaves out skills whose parent is not on the map", () => {
    const orphan = { ...createDefaultSkills("w1")[1], id: "lost", parentSkill: "nowhere" } as Skill;
    expect(buildSkillGraph(WISP, [orphan], null, 0).nodes).toHaveLength(1);
  });
});

describe("loading a wisp's skills", () => {
  const backend = (get: () => Promise<{ success: boolean; skills: unknown[] | null } | null>, save = vi.fn(async () => ({}))) => ({ get, save });

  it("stores the default tree once when nothing is stored", async () => {
    const b = backend(async () => ({ success: true, skills: [] }));
    const list = await loadSkills("w1", b);
    expect(list).toHaveLength(141);
    expect(b.save).toHaveBeenCalledTimes(1);
    const doc = JSON.parse(b.save.mock.calls[0][0 as never] as string);
    expect(Object.keys(doc)).toEqual(["skills", "last_updated"]);
    expect(doc.skills).toHaveLength(141);
    expect(doc.last_updated).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });

  it("opens a locked sun and stores the list once; an all-open list is not stored", async () => {
    const stored = createDefaultSkills("w1").slice(0, 3);
    const b = backend(async () => ({ success: true, skills: [{ ...stored[0], unlocked: false }, stored[1]] }));
    const list = await loadSkills("w1", b);
    expect(list[0].unlocked).toBe(true);
    expect(b.save).toHaveBeenCalledTimes(1);
    const c = backend(async () => ({ success: true, skills: stored }));
    await loadSkills("w1", c);
    expect(c.save).not.toHaveBeenCalled();
  });

  it("shows the default tree, unstored, when the repair save fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const read = [{ ...createDefaultSkills("w1")[0], unlocked: false, xp: 420 }];
    const save = vi.fn(async () => Promise.reject("disk full"));
    const list = await loadSkills("w1", backend(async () => ({ success: true, skills: read }), save));
    expect(list).toEqual(createDefaultSkills("w1"));
    expect(save).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith("Failed to load skills:", "disk full");
    error.mockRestore();
  });

  it("shows the default tree without storing it when the read fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const b = backend(async () => Promise.reject("The stored skills document cannot be read"));
    expect(await loadSkills("w1", b)).toHaveLength(141);
    expect(b.save).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith("Failed to load skills:", "The stored skills document cannot be read");
    error.mockRestore();
  });
});

describe("the grid's list", () => {
  const list = createDefaultSkills("w1");
  it("combines filters, searches names, descriptions and tools", () => {
    expect(gridList(list, { ...DEFAULT_FILTERS, status: "locked", branch: "finance", type: "moon" })).toHaveLength(8);
    expect(gridList(list, { ...DEFAULT_FILTERS, search: "   " })).toHaveLength(141);
    expect(gridList(list, { ...DEFAULT_FILTERS, search: "pen_test" }).map((s) => s.id)).toEqual(["penetration_testing"]);
  });

  it("puts headers where the group changes", () => {
    const byLevel = gridList(list, DEFAULT_FILTERS);
    expect(byLevel.map((_, i) => groupHeader(byLevel, i, "level")).filter(Boolean)).toEqual(["Level 0-9"]);
    const byBranch = gridList(list, { ...DEFAULT_FILTERS, sort: "category" });
    expect(byBranch[0].category).toBe("ai_reasoning");
    expect(byBranch.map((_, i) => groupHeader(byBranch, i, "category")).filter(Boolean)).toHaveLength(7);
  });
});

describe("unlocking by hand", () => {
  const list = createDefaultSkills("w1");
  const withXP = (id: string, patch: Partial<Skill>) => list.map((s) => (s.id === id ? { ...s, ...patch } : s));
  it.each([
    ["planet, sun at 99 XP", "chess", withXP("board_games", { xp: 99 }), false, "Need 1 more XP in Board Games"],
    ["planet, sun at 100 XP", "chess", withXP("board_games", { xp: 100 }), true, "🔓 Unlock This Skill"],
    ["moon, planet locked", "grandmaster", list, false, "Unlock Chess first"],
    ["moon, planet open at 50 XP", "grandmaster", withXP("chess", { unlocked: true, xp: 50 }), true, "🔓 Unlock This Skill"],
  ])("%s", (_, id, skills, can, reason) => {
    const u = unlockState(skills.find((s) => s.id === id)!, skills);
    expect([u.can, u.reason]).toEqual([can, reason]);
  });
  it("has nothing to say without a parent in the list", () => {
    expect(unlockState({ ...list[1], parentSkill: "gone" }, list).reason).toBeNull();
  });
});
