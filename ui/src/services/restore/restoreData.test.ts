import { describe, expect, it } from "vitest";
import { progressPercent, readBackups, readScan } from "./restoreData";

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
