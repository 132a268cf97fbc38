import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeSession } from "../test/fakePorts";
import { skillCategoryMark, skillName, skillsWithXpSummary } from "./format";
import { SectionView } from "./SystemStatePanel";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

beforeEach(() => {
  fakeSession();
});

describe("skills in the System State and the block detail", () => {
  it.each([
    ["ai_reasoning", "AI Reasoning"],
    ["memory_recall", "Memory & Recall"],
    ["ai_knowledge_synthesis", "Knowledge Synthesis"],
    ["pattern_recognition_mem", "Pattern Recognition"],
    ["trend_detection", "Trend Detection"],
    ["not_in_the_catalogue", "Not In The Catalogue"],
    ["", "Unknown Skill"],
    [undefined, "Unknown Skill"],
  ])("the skill %s is called %s", (id, name) => expect(skillName(id)).toBe(name));

  it.each([
    ["technical_expertise", "💻"],
    ["knowledge_domains", "📚"],
    ["games", "🎮"],
    ["finance", "💰"],
    ["no_such_branch", ""],
    [undefined, ""],
  ])("the category %s is marked %s", (id, mark) => expect(skillCategoryMark(id)).toBe(mark));

  it.each([
    { skills: [{ name: "A", xp: 0 }], summary: "" },
    { skills: [{ name: "A", xp: 5 }, { name: "B", xp: 0 }, { name: "C", xp: 12.25 }], summary: "A: 5, C: 12.3" },
    { skills: [1, 2, 3, 0, 4, 5].map((xp, i) => ({ name: `S${i}`, xp })), summary: "S0: 1, S1: 2, S2: 3 +2 more" },
  ])("a closed category sums up as $summary", ({ skills, summary }) => expect(skillsWithXpSummary(skills)).toBe(summary));

  it("lists each category closed with its mark and summary, and open with every skill's marks", () => {
    const data = {
      totals: { total_xp: 45, unlocked_skills: 2, categories: 1 },
      categories: [
        {
          category_id: "ai_reasoning",
          category_name: "AI Reasoning",
          total_xp: 45,
          skills: [
            { skill_id: "ai_reasoning", tier: "sun", xp: 40, level: 1, unlocked: true, tool_unlock: "recall_similar" },
            { skill_id: "ai_knowledge_synthesis", tier: "planet", xp: 5, level: 0, unlocked: true },
            { id: "trend_detection", tier: "moon", xp: 0, level: 0, unlocked: false },
          ],
        },
      ],
    };
    render(<SectionView section={{ type: "skills", data, title: "Skills", icon: "🎯" }} />);
    const detail = screen.getByLabelText("Section detail");
    const group = within(detail).getByRole("button", { name: /AI Reasoning \(3 skills\)/ });
    expect(group.textContent).toBe("▶ 🧠 AI Reasoning (3 skills) 45 XP ");
    expect(within(detail).getByText("AI Reasoning: 40, Knowledge Synthesis: 5")).toBeTruthy();
    fireEvent.click(group);
    const row = (id: string) => detail.querySelector(`[data-system-skill="${id}"]`)!;
    expect(row("ai_reasoning").textContent).toBe("☀️ AI Reasoning 🔧  Lv 1 40 XP");
    expect(row("ai_reasoning").querySelector("[title]")?.getAttribute("title")).toBe("Unlocks: recall_similar");
    expect(row("ai_knowledge_synthesis").textContent).toBe("🪐 Knowledge Synthesis   Lv 0 5 XP");
    expect(row("trend_detection").textContent).toBe("🌙 Trend Detection  🔒 Lv 0 0 XP");
    expect(within(detail).queryByText("AI Reasoning: 40, Knowledge Synthesis: 5")).toBeNull();
  });
});
