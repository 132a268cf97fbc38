import { describe, expect, it } from "vitest";
import { alreadyHere, heldElsewhereText, progressPercent, readBackups, readScan } from "./restoreData";

describe("restore answers", () => {
  it("keeps only well-formed listing and scan entries", () => {
    expect(readBackups([{ cid: "b1", name: "n", date: "d", size_bytes: 2048 }, { name: "no cid" }, null])).toEqual([
      { cid: "b1", name: "n", date: "d", sizeBytes: 2048 },
    ]);
    expect(readScan([{ wisp_id: "w", wisp_name: "Ada", category_id: "c", already_imported: true }, { wisp_id: "x" }])).toEqual([
      { wispId: "w", wispName: "Ada", categoryId: "c", chainLength: 1, alreadyImported: true },
    ]);
    expect(readBackups("nope")).toEqual([]);
  });
  it.each([
    [{ current: 1, total: 3, step: "downloading" as const }, 20],
    [{ current: 3, total: 3, step: "downloading" as const }, 60],
    [{ current: 3, total: 3, step: "uploading" as const }, 80],
    [{ current: 3, total: 3, step: "done" as const }, 100],
  ])("progress %j is %i %%", (p, percent) => {
    expect(progressPercent(p)).toBe(percent);
  });
});

describe("wisps another account on this computer holds", () => {
  const ada = "Ada was not restored: it belongs to the account \"alice\" on this computer, and a wisp lives in one account per computer. Sign in as \"alice\" to use it, or delete it in that account first to restore it here.";
  it.each([
    { when: "none named (an older backend)", answer: { skipped_count: 2 }, here: 2, text: "" },
    { when: "one of two skipped", answer: { skipped_count: 2, held_elsewhere: [{ wisp_name: "Ada", user_id: "alice" }] }, here: 1, text: ada },
    { when: "the only one skipped", answer: { skipped_count: 1, held_elsewhere: [{ wisp_name: "Ada", user_id: "alice" }] }, here: 0, text: ada },
    { when: "a malformed entry is left out", answer: { skipped_count: 1, held_elsewhere: [{ wisp_name: "Ada" }, "x"] }, here: 0, text: "" },
  ])("$when", ({ answer, here, text }) => {
    expect(alreadyHere(answer)).toBe(here);
    expect(heldElsewhereText(answer)).toBe(text);
  });
});
