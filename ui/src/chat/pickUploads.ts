import { openDialog } from "../shell/os/dialog";
import { readFile } from "../shell/os/fs";
import { readUpload } from "./attachments";
import type { UploadedFile } from "./messageStore";

/** What both conversations offer to attach. */
export const UPLOAD_FILTERS = [{ name: "Images and Documents", extensions: ["png", "jpg", "jpeg", "gif", "webp", "txt", "md", "json", "pdf"] }];

/**
 * Asks for files and reads each chosen one as it waits to be sent, handing each over as soon as it
 * is read. A read that fails ends the walk with its error; what was handed over stays.
 */
export async function pickUploads(each: (file: UploadedFile) => void): Promise<void> {
  const picked: string | string[] | null = await openDialog({ multiple: true, filters: UPLOAD_FILTERS });
  const paths = Array.isArray(picked) ? picked : picked ? [picked] : [];
  for (const path of paths) each(readUpload(path, await readFile(path)));
}
