import { openDialog, type DialogFilter } from "../shell/os/dialog";
import { readFile } from "../shell/os/fs";
import { readUpload } from "./attachments";
import type { UploadedFile } from "./messageStore";

/**
 * Asks for files and reads each chosen one as it waits to be sent, handing each over as soon as it
 * is read. A read that fails ends the walk with its error; what was handed over stays.
 */
export async function pickUploads(each: (file: UploadedFile) => void, filters?: DialogFilter[]): Promise<void> {
  const picked: string | string[] | null = await openDialog(filters ? { multiple: true, filters } : { multiple: true });
  const paths = Array.isArray(picked) ? picked : picked ? [picked] : [];
  for (const path of paths) each(readUpload(path, await readFile(path)));
}
