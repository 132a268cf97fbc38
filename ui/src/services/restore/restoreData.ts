// What the restore screens of the sign-in page and the Dashboard read from the backup commands:
// a Pinata listing and a wallet scan, taken defensively from the backend's answers.

export interface PinataBackup {
  cid: string;
  name: string;
  date: string | null;
  sizeBytes: number;
}

export interface ScannedWisp {
  wispId: string;
  wispName: string;
  categoryId: string;
  chainLength: number;
  alreadyImported: boolean;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function readBackups(list: unknown): PinataBackup[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((b): b is Record<string, unknown> => typeof b === "object" && b !== null && typeof (b as { cid?: unknown }).cid === "string")
    .map((b) => ({
      cid: b.cid as string,
      name: text(b.name) || (b.cid as string),
      date: typeof b.date === "string" ? b.date : null,
      sizeBytes: typeof b.size_bytes === "number" ? b.size_bytes : 0,
    }));
}

export function readScan(list: unknown): ScannedWisp[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((w): w is Record<string, unknown> => typeof w === "object" && w !== null && typeof (w as { category_id?: unknown }).category_id === "string")
    .map((w) => ({
      wispId: text(w.wisp_id),
      wispName: text(w.wisp_name),
      categoryId: w.category_id as string,
      chainLength: typeof w.chain_length === "number" && w.chain_length > 0 ? w.chain_length : 1,
      alreadyImported: w.already_imported === true,
    }));
}

/** "12.3 KB" */
export const kilobytes = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`;

export const blocks = (n: number) => `${n} block${n === 1 ? "" : "s"}`;

export interface ImportProgress {
  current: number;
  total: number;
  step: "downloading" | "uploading" | "done";
  /** The wisp the current step works on ("All Wisps" for the upload), when known. */
  name?: string;
}

/** The progress bar's width in percent: 60 % spread over the downloads, 80 % while uploading, 100 % when done. */
export function progressPercent(p: ImportProgress): number {
  if (p.step === "done") return 100;
  if (p.step === "uploading") return 80;
  return Math.round((60 * p.current) / Math.max(1, p.total));
}

/**
 * What a restore says of the skipped wisps that another account on this computer holds: a wisp
 * lives in one account per computer, so such a wisp is not "already there" in this one. One
 * paragraph per wisp, or an empty text when there are none.
 */
export function heldElsewhereText(answer: { held_elsewhere?: unknown }): string {
  const held = Array.isArray(answer.held_elsewhere) ? answer.held_elsewhere : [];
  return held
    .filter((h): h is { wisp_name?: unknown; user_id: string } => typeof h === "object" && h !== null && typeof (h as { user_id?: unknown }).user_id === "string")
    .map(
      (h) =>
        `${text(h.wisp_name) || "A wisp"} was not restored: it belongs to the account "${h.user_id}" on this computer, and a wisp lives in one account per computer. ` +
        `Sign in as "${h.user_id}" to use it, or delete it in that account first to restore it here.`,
    )
    .join("\n\n");
}

/** How many of a restore's skipped wisps were already in this account. */
export function alreadyHere(answer: { skipped_count?: unknown; held_elsewhere?: unknown }): number {
  const skipped = typeof answer.skipped_count === "number" ? answer.skipped_count : 0;
  return Math.max(0, skipped - (Array.isArray(answer.held_elsewhere) ? answer.held_elsewhere.length : 0));
}
