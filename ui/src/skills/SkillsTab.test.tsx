import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { fakeSession } from "../test/fakePorts";
import { deferred, shell } from "../test/fakeShell";
import { createDefaultSkills } from "./catalogue";
import { SkillsTab } from "./SkillsTab";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);
// The map measures itself, which this DOM cannot lay out; the screen is tested around it.
vi.mock("@xyflow/react", () => ({
  ReactFlow: ({ children }: { children: ReactNode }) => <div>{children}</div>,
  Background: () => null,
  MiniMap: () => null,
  Handle: () => null,
  Position: { Top: "top", Bottom: "bottom" },
}));

const NOVA = { wisp_id: "w1", name: "Nova", favorite_color: "#00ff88" } as Wisp;
const ECHO = { wisp_id: "w2", name: "Echo", favorite_color: "#ff00ff" } as Wisp;

/** A stored list whose Board Games sun holds `xp`. */
const storedWith = (xp: number) => ({ success: true, skills: createDefaultSkills("w").map((s) => (s.id === "board_games" ? { ...s, xp } : s)) });
const boardGamesXP = () => document.querySelector('[data-branch-xp="board_games"]')?.textContent;
const detailsOf = () => document.querySelector("[data-skill-details]")?.getAttribute("data-skill-details") ?? null;

beforeEach(() => {
  shell.reset();
  fakeSession();
  shell.answer("save_wisp_skills", { success: true });
});

describe("SkillsTab", () => {
  it("never shows one wisp's tree under another, and drops a late answer for a wisp no longer selected", async () => {
    const pending: Record<string, ReturnType<typeof deferred>[]> = { w1: [], w2: [] };
    shell.answer("get_wisp_skills", ({ wispId }: { wispId: string }) => {
      const d = deferred();
      pending[wispId].push(d);
      return d.promise;
    });
    const tab = (id: string) => <SkillsTab wisps={[NOVA, ECHO]} selectedIds={[id]} />;
    const { rerender } = render(tab("w1"));
    await act(async () => pending.w1[0].resolve(storedWith(150)));
    expect(boardGamesXP()).toBe("150");
    fireEvent.click(screen.getByRole("button", { name: /Board Games/ }));
    expect(detailsOf()).toBe("board_games");

    // While Echo's list loads, nothing of Nova's stands: no totals, no details panel acting for Echo.
    rerender(tab("w2"));
    expect(boardGamesXP()).toBe("0");
    expect(detailsOf()).toBeNull();

    // Back to Nova before Echo answers: Nova's own tree stands while it reloads, Echo's late
    // answer is dropped, and Nova's new one is shown.
    rerender(tab("w1"));
    await act(async () => pending.w2[0].resolve(storedWith(40)));
    expect(boardGamesXP()).toBe("150");
    await act(async () => pending.w1[1].resolve(storedWith(175)));
    expect(boardGamesXP()).toBe("175");
    // The selected skill stays chosen across wisps and shows in the list that is now shown.
    expect(detailsOf()).toBe("board_games");
  });

  it.each([
    { what: "a stored list with a hole in it", answer: { success: true, skills: [null, ...storedWith(90).skills] } },
    { what: "stored skills that are no list", answer: { success: true, skills: { board_games: { xp: 90 } } } },
  ])("shows the default tree, unstored, for $what after another wisp's tree", async ({ answer }) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.answer("get_wisp_skills", ({ wispId }: { wispId: string }) => (wispId === "w1" ? storedWith(150) : answer));
    const { rerender } = render(<SkillsTab wisps={[NOVA, ECHO]} selectedIds={["w1"]} />);
    await vi.waitFor(() => expect(boardGamesXP()).toBe("150"));
    rerender(<SkillsTab wisps={[NOVA, ECHO]} selectedIds={["w2"]} />);
    await vi.waitFor(() => expect(errors.mock.calls.some(([first]) => first === "Failed to load skills:")).toBe(true));
    await act(async () => {});
    expect(boardGamesXP()).toBe("0");
    expect(screen.getByText("Skill Tools (8)")).toBeTruthy();
    expect(screen.getByText("Core Tools (6)")).toBeTruthy();
    expect(shell.calls("save_wisp_skills")).toEqual([]);
    errors.mockRestore();
  });
});
