import { createPort } from "../ports";

/** A file waiting to be sent with the next message. */
export interface ChatUpload {
  /** The file name without folders. */
  name: string;
  path: string;
  type: "image" | "text" | "pdf" | "binary";
  data: string;
}

/** The files waiting in the page-wide chat message store, by conversation key. */
export interface ChatUploads {
  uploadedFilesByWisp: Record<string, ChatUpload[]>;
  addUploadedFile(key: string, file: ChatUpload): void;
  removeUploadedFile(key: string, name: string): void;
  clearUploadedFiles(key: string): void;
}

/**
 * The chat feature's message store, for the other conversations that keep their attachments there
 * (the network conversation, under "group_" and its wisps' ids). The composition plugs it in.
 */
export const chatUploads = createPort<ChatUploads>("The chat message store");
