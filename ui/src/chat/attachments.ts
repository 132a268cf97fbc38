import type { UploadedFile } from "./messageStore";

const IMAGE = ["png", "jpg", "jpeg", "gif", "webp"];
const TEXT = ["txt", "md", "json"];

/** Base64 of the bytes, built in slices so a large file does not overflow the call stack. */
export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(binary);
}

/** A chosen file as it waits to be sent: its kind from its extension. */
export function readUpload(path: string, bytes: Uint8Array): UploadedFile {
  const name = path.split(/[\\/]/).pop() ?? path;
  const ext = name.includes(".") ? name.split(".").pop()!.toLowerCase() : "";
  if (IMAGE.includes(ext)) return { name, path, type: "image", data: `data:image/${ext};base64,${toBase64(bytes)}` };
  if (TEXT.includes(ext)) return { name, path, type: "text", data: new TextDecoder().decode(bytes) };
  return { name, path, type: ext === "pdf" ? "pdf" : "binary", data: toBase64(bytes) };
}

/** The note under the user's message that says what was attached. */
export function attachmentSummary(files: UploadedFile[]): string {
  if (files.length === 0) return "";
  const images = files.filter((f) => f.type === "image").length;
  const documents = files.filter((f) => f.type === "text" || f.type === "pdf").length;
  if (images && documents) return `\n[${images} image(s) and ${documents} document(s) attached]`;
  if (images) return `\n[${images} image(s) attached]`;
  return `\n[${documents} document(s) attached]`;
}

export interface Composed {
  text: string;
  images: UploadedFile[];
  hasDocuments: boolean;
  hasPdf: boolean;
}

/** The text sent for a turn with attachments: the input, then each text file, then each PDF. */
export function composeMessage(input: string, files: UploadedFile[]): Composed {
  let text = input;
  for (const f of files.filter((x) => x.type === "text")) text += `\n\n[Attached file: ${f.name}]\n${f.data}`;
  for (const f of files.filter((x) => x.type === "pdf")) {
    text += `\n\n[Attached PDF: ${f.name}]\n<pdf_base64 filename="${f.name.replace(/["<>&]/g, "_")}">${f.data}</pdf_base64>`;
  }
  return {
    text,
    images: files.filter((f) => f.type === "image"),
    hasDocuments: files.some((f) => f.type === "text" || f.type === "pdf"),
    hasPdf: files.some((f) => f.type === "pdf"),
  };
}
