import { create } from "zustand";
import type { ChatUpload } from "../shell/frame/chatUploads";

/** One message of a conversation. */
export interface ChatMessage {
  /** From the clock in milliseconds; "recalled-" and the time for a recalled message. */
  id: string;
  sender: "user" | "wisp";
  /** Set on the wisp's messages. */
  wispName?: string;
  content: string;
  timestamp: Date;
  /** The memory block of a reply. */
  blockNumber?: number;
  /** Images the reply named; its shown content no longer holds their addresses. */
  images?: string[];
}

/** A file waiting to be sent with the next message (its data: a data URL for an image, the text
 *  for a text file, plain base64 otherwise). */
export type UploadedFile = ChatUpload;

export interface ChatMessageState {
  messagesByWisp: Record<string, ChatMessage[]>;
  uploadedFilesByWisp: Record<string, UploadedFile[]>;
  getMessages(key: string): ChatMessage[];
  getUploadedFiles(key: string): UploadedFile[];
  addMessage(key: string, message: ChatMessage): void;
  clearMessages(key: string): void;
  addUploadedFile(key: string, file: UploadedFile): void;
  removeUploadedFile(key: string, name: string): void;
  clearUploadedFiles(key: string): void;
  clearAll(): void;
}

const NONE: never[] = [];

const without = <T>(map: Record<string, T>, key: string) => {
  const { [key]: _gone, ...rest } = map;
  return rest;
};

/**
 * The conversations of the page, keyed by wisp id (the peer-to-peer screen uses keys of its
 * own). In memory only; every change replaces the maps so that views re-render.
 */
export const useChatMessageStore = create<ChatMessageState>()((set, get) => ({
  messagesByWisp: {},
  uploadedFilesByWisp: {},

  getMessages: (key) => get().messagesByWisp[key] ?? NONE,
  getUploadedFiles: (key) => get().uploadedFilesByWisp[key] ?? NONE,

  addMessage: (key, message) =>
    set((s) => ({ messagesByWisp: { ...s.messagesByWisp, [key]: [...(s.messagesByWisp[key] ?? []), message] } })),
  clearMessages: (key) => set((s) => ({ messagesByWisp: without(s.messagesByWisp, key) })),

  addUploadedFile: (key, file) =>
    set((s) => ({ uploadedFilesByWisp: { ...s.uploadedFilesByWisp, [key]: [...(s.uploadedFilesByWisp[key] ?? []), file] } })),
  removeUploadedFile: (key, name) =>
    set((s) => ({
      uploadedFilesByWisp: { ...s.uploadedFilesByWisp, [key]: (s.uploadedFilesByWisp[key] ?? []).filter((f) => f.name !== name) },
    })),
  clearUploadedFiles: (key) => set((s) => ({ uploadedFilesByWisp: { ...s.uploadedFilesByWisp, [key]: [] } })),

  clearAll: () => set({ messagesByWisp: {}, uploadedFilesByWisp: {} }),
}));
