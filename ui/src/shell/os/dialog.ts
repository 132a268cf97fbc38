// The desktop's file and message dialogs.
import { invokeBuiltin } from "../native";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  /** With `directory`: everything below the picked folder becomes readable, not just the folder. */
  recursive?: boolean;
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

/**
 * The open-file dialog: one path, a list of paths with `multiple`, or null when cancelled.
 * Picked paths become readable through the file operations and convertFileSrc for this run.
 */
export function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openDialog(options?: OpenDialogOptions): Promise<string | null>;
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeBuiltin<string | string[] | null>("plugin:dialog|open", { options });
}

/** The save dialog: the chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeBuiltin<string | null>("plugin:dialog|save", { options });
}

export type MessageKind = "info" | "warning" | "error";

export async function messageDialog(
  message: string,
  options: { title?: string; kind?: MessageKind; okLabel?: string } = {},
): Promise<void> {
  await invokeBuiltin("plugin:dialog|message", { message, ...options });
}

/** A Yes/No question; true for Yes. */
export function askDialog(
  message: string,
  options: { title?: string; kind?: MessageKind; yesLabel?: string; noLabel?: string } = {},
): Promise<boolean> {
  return invokeBuiltin<boolean>("plugin:dialog|ask", { message, ...options });
}

/** An OK/Cancel question; true for OK. */
export function confirmDialog(
  message: string,
  options: { title?: string; kind?: MessageKind; okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  return invokeBuiltin<boolean>("plugin:dialog|confirm", { message, ...options });
}
