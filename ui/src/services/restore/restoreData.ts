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
