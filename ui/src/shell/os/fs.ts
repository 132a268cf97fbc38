// Files and folders, within the scope the shell grants this window, and the address under which
// the page loads a local file.
import { invokeBuiltin } from "../native";

/** Folders a relative path may be resolved against. */
export type BaseDirectory =
  | "Home"
  | "Document"
  | "Download"
  | "Picture"
  | "Temp"
  | "AppConfig"
  | "AppData"
  | "AppLocalData"
  | "Resource";

export interface FsOptions {
  baseDir?: BaseDirectory;
}

export interface WriteOptions extends FsOptions {
  append?: boolean;
  /** false: fail when the file does not exist yet. */
  create?: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
}

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

// Bytes travel as base64 text over the JSON bridge.
function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** Reads a whole file; rejects with "forbidden path: {path}" outside the file scope. */
export async function readFile(path: string, options: FsOptions = {}): Promise<Uint8Array> {
  return fromBase64(await invokeBuiltin<string>("plugin:fs|read_file", { path, options }));
}

/** Reads a whole file as UTF-8 text (invalid sequences become U+FFFD). */
export function readTextFile(path: string, options: FsOptions = {}): Promise<string> {
  return invokeBuiltin<string>("plugin:fs|read_text_file", { path, options });
}

/** Replaces the file in one step (or appends to it). */
export async function writeFile(path: string, data: Uint8Array, options: WriteOptions = {}): Promise<void> {
  await invokeBuiltin("plugin:fs|write_file", { path, data: toBase64(data), options });
}

export async function writeTextFile(path: string, data: string, options: WriteOptions = {}): Promise<void> {
  await invokeBuiltin("plugin:fs|write_text_file", { path, data, options });
}

export function exists(path: string, options: FsOptions = {}): Promise<boolean> {
  return invokeBuiltin<boolean>("plugin:fs|exists", { path, options });
}

export async function mkdir(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
  await invokeBuiltin("plugin:fs|mkdir", { path, options });
}

export async function remove(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
  await invokeBuiltin("plugin:fs|remove", { path, options });
}

export function stat(path: string, options: FsOptions = {}): Promise<FileInfo> {
  return invokeBuiltin<FileInfo>("plugin:fs|stat", { path, options });
}

/** The entries of a folder, sorted by name. */
export function readDir(path: string, options: FsOptions = {}): Promise<DirEntry[]> {
  return invokeBuiltin<DirEntry[]>("plugin:fs|read_dir", { path, options });
}

/** The absolute path of a base directory on this system. */
export function resolveDirectory(directory: BaseDirectory): Promise<string> {
  return invokeBuiltin<string>("plugin:path|resolve_directory", { directory });
}

/**
 * The address under which the page can load a local file (an avatar image, say) through the
 * shell's local-file protocol. Only files of the app's folders, the avatar folder and paths
 * picked in a dialog are served.
 */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
