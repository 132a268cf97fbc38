// The one door between the page and the desktop shell. The shell injects
// window.__WISPS_IPC__ before any page script runs; every screen calls the shell
// through the functions below and nothing else in the interface touches the bridge.
//
// Failures always arrive as a plain string (the command's error text), so a screen
// can show `String(err)` without knowing where the call failed.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventCallback<T = unknown> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => void;

/** What the shell injects. Events sent before the first listen of a name are buffered by it. */
export interface WispsIpc {
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): UnlistenFn;
  readonly label: string;
}

declare global {
  interface Window {
    __WISPS_IPC__?: WispsIpc;
  }
}

/** Event the shell sends to the main window instead of closing it while close is intercepted. */
export const CLOSE_REQUESTED_EVENT = "window-close-requested";

// Read on every call, not cached at import: tests install a fake after loading the module.
function bridge(): WispsIpc | undefined {
  return typeof window === "undefined" ? undefined : window.__WISPS_IPC__;
}

function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err instanceof Error) return err.message;
  try {
    return JSON.stringify(err) ?? String(err);
  } catch {
    return String(err);
  }
}

/** Calls a shell command; rejects with the command's error text. */
export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const ipc = bridge();
  if (!ipc) {
    throw `The desktop shell is not available (command "${cmd}"): this page is running outside the Wisps app`;
  }
  try {
    return (await ipc.invoke(cmd, args ?? {})) as T;
  } catch (err) {
    throw errorText(err);
  }
}

/**
 * Subscribes to a shell event; resolves to the function that ends the subscription.
 * Outside the desktop shell nothing is ever delivered and the function does nothing.
 */
export async function listen<T = unknown>(event: string, cb: EventCallback<T>): Promise<UnlistenFn> {
  const ipc = bridge();
  if (!ipc) return () => {};
  let active = true;
  let unlisten: UnlistenFn | undefined;
  try {
    unlisten = ipc.listen(event, (e) => {
      if (active) cb(e as ShellEvent<T>);
    });
  } catch (err) {
    throw errorText(err);
  }
  // Safe to call more than once: React's strict mode runs effect clean-ups twice.
  return () => {
    if (!active) return;
    active = false;
    unlisten?.();
  };
}

/** Sends an event to every window's page. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload });
}

/** Sends an event to the page of one window, named by its label. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: label, event, payload });
}

/** The label of the window this page runs in ("main", "visualizer", "splashscreen"). */
export function currentWindowLabel(): string {
  // A plain browser on the dev server shows the main page.
  return bridge()?.label ?? "main";
}

/**
 * Holds the window's close button: while at least one such subscription lives, closing the
 * window sends CLOSE_REQUESTED_EVENT to this page instead, and the page decides. The shell is
 * told of the subscription so it knows to hold the close.
 */
export async function onCloseRequested(cb: EventCallback<unknown>): Promise<UnlistenFn> {
  const unlisten = await listen(CLOSE_REQUESTED_EVENT, cb);
  const eventId = await invoke<number>("plugin:event|listen", { event: CLOSE_REQUESTED_EVENT });
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    unlisten();
    invoke("plugin:event|unlisten", { event: CLOSE_REQUESTED_EVENT, eventId }).catch((err) =>
      console.error("Failed to release the close request:", err),
    );
  };
}

// ---- Built-in shell operations ("plugin:{plugin}|{op}"). Each window may call only those its
// label is granted; a refusal rejects with "Command {key} not allowed by ACL".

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
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** The save dialog: the chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

export type MessageKind = "info" | "warning" | "error";

export async function messageDialog(
  message: string,
  options: { title?: string; kind?: MessageKind; okLabel?: string } = {},
): Promise<void> {
  await invoke("plugin:dialog|message", { message, ...options });
}

/** A Yes/No question; true for Yes. */
export function askDialog(
  message: string,
  options: { title?: string; kind?: MessageKind; yesLabel?: string; noLabel?: string } = {},
): Promise<boolean> {
  return invoke<boolean>("plugin:dialog|ask", { message, ...options });
}

/** An OK/Cancel question; true for OK. */
export function confirmDialog(
  message: string,
  options: { title?: string; kind?: MessageKind; okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  return invoke<boolean>("plugin:dialog|confirm", { message, ...options });
}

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
  return fromBase64(await invoke<string>("plugin:fs|read_file", { path, options }));
}

/** Reads a whole file as UTF-8 text (invalid sequences become U+FFFD). */
export function readTextFile(path: string, options: FsOptions = {}): Promise<string> {
  return invoke<string>("plugin:fs|read_text_file", { path, options });
}

/** Replaces the file in one step (or appends to it). */
export async function writeFile(path: string, data: Uint8Array, options: WriteOptions = {}): Promise<void> {
  await invoke("plugin:fs|write_file", { path, data: toBase64(data), options });
}

export async function writeTextFile(path: string, data: string, options: WriteOptions = {}): Promise<void> {
  await invoke("plugin:fs|write_text_file", { path, data, options });
}

export function exists(path: string, options: FsOptions = {}): Promise<boolean> {
  return invoke<boolean>("plugin:fs|exists", { path, options });
}

export async function mkdir(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|mkdir", { path, options });
}

export async function remove(path: string, options: FsOptions & { recursive?: boolean } = {}): Promise<void> {
  await invoke("plugin:fs|remove", { path, options });
}

export function stat(path: string, options: FsOptions = {}): Promise<FileInfo> {
  return invoke<FileInfo>("plugin:fs|stat", { path, options });
}

/** The entries of a folder, sorted by name. */
export function readDir(path: string, options: FsOptions = {}): Promise<DirEntry[]> {
  return invoke<DirEntry[]>("plugin:fs|read_dir", { path, options });
}

/** The absolute path of a base directory on this system. */
export function resolveDirectory(directory: BaseDirectory): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory });
}

/** Opens a mailto:, tel:, http: or https: address with the desktop's default handler. */
export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}

/** Opens a web or mail link with the desktop's default handler (the shell plugin's rule). */
export async function shellOpen(target: string): Promise<void> {
  await invoke("plugin:shell|open", { path: target });
}

/** The application's version, "0.9.5". */
export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** Ends the app and starts it again; resolves just before the window goes away. */
export async function restart(): Promise<void> {
  await invoke("plugin:process|restart");
}

/**
 * The address under which the page can load a local file (an avatar image, say) through the
 * shell's local-file protocol. Only files of the app's folders, the avatar folder and paths
 * picked in a dialog are served.
 */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  size: PhysicalSize;
  position: { x: number; y: number };
  workArea: { position: { x: number; y: number }; size: PhysicalSize };
  scaleFactor: number;
}

/** The window's content size in physical pixels; this page's window unless a label is given. */
export function innerSize(label?: string): Promise<PhysicalSize> {
  return invoke<PhysicalSize>("plugin:window|inner_size", label ? { label } : {});
}

export function scaleFactor(label?: string): Promise<number> {
  return invoke<number>("plugin:window|scale_factor", label ? { label } : {});
}

export function isMaximized(label?: string): Promise<boolean> {
  return invoke<boolean>("plugin:window|is_maximized", label ? { label } : {});
}

export function isVisible(label?: string): Promise<boolean> {
  return invoke<boolean>("plugin:window|is_visible", label ? { label } : {});
}

export function currentMonitor(label?: string): Promise<Monitor | null> {
  return invoke<Monitor | null>("plugin:window|current_monitor", label ? { label } : {});
}

export function availableMonitors(): Promise<Monitor[]> {
  return invoke<Monitor[]>("plugin:window|available_monitors");
}
