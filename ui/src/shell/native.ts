// The one door between the page and the desktop shell. The shell injects
// window.__WISPS_IPC__ before any page script runs; every screen calls the shell
// through the functions below (and the operating-system wrappers in os/, built on
// them) and nothing else in the interface touches the bridge.
//
// Failures always arrive as a plain string (the command's error text), so a screen
// can show `String(err)` without knowing where the call failed.
import { errorMessage } from "../shared/errorText";
import type { AnswerOf, ArgsParam, CommandName } from "./commands";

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

async function call(cmd: string, args?: object): Promise<unknown> {
  const ipc = bridge();
  if (!ipc) {
    throw `The desktop shell is not available (command "${cmd}"): this page is running outside the Wisps app`;
  }
  try {
    return await ipc.invoke(cmd, args ?? {});
  } catch (err) {
    throw errorMessage(err);
  }
}

/**
 * Calls a command of the app; rejects with the command's error text. The name, the arguments
 * and the answer's type come from the table in commands.ts, so a misspelt name or a wrong
 * argument fails the type check.
 */
export function invoke<C extends CommandName>(cmd: C, ...[args]: ArgsParam<C>): Promise<AnswerOf<C>> {
  return call(cmd, args) as Promise<AnswerOf<C>>;
}

/** A built-in shell operation, "plugin:{plugin}|{op}". */
export type BuiltinKey = `plugin:${string}|${string}`;

/**
 * Calls a built-in shell operation. Each window may call only those its label is granted; a
 * refusal rejects with "Command {key} not allowed by ACL". Only the typed wrappers call this:
 * the event ones below and those in os/.
 */
export function invokeBuiltin<T = unknown>(key: BuiltinKey, args?: Record<string, unknown>): Promise<T> {
  return call(key, args) as Promise<T>;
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
    throw errorMessage(err);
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
  await invokeBuiltin("plugin:event|emit", { event, payload });
}

/** Sends an event to the page of one window, named by its label. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invokeBuiltin("plugin:event|emit_to", { target: label, event, payload });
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
  const eventId = await invokeBuiltin<number>("plugin:event|listen", { event: CLOSE_REQUESTED_EVENT });
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    unlisten();
    invokeBuiltin("plugin:event|unlisten", { event: CLOSE_REQUESTED_EVENT, eventId }).catch((err) =>
      console.error("Failed to release the close request:", err),
    );
  };
}
