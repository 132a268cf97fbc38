// A stand-in for the shell module in component tests: commands answer from a table the test
// fills, and events can be fired at the page. Use it with
//   vi.mock("<path>/shell/native", async () => (await import("<path>/test/fakeShell")).fakeNative);
import { vi } from "vitest";
import type { EventCallback, ShellEvent } from "../shell/native";

type Handler = (args: Record<string, unknown>) => unknown;

const handlers = new Map<string, Handler>();
const listeners = new Map<string, Set<EventCallback>>();

const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
  const handler = handlers.get(cmd);
  if (!handler) throw `Command ${cmd} not found`;
  return handler(args ?? {});
});

const listen = vi.fn(async (event: string, cb: EventCallback) => {
  const set = listeners.get(event) ?? new Set();
  set.add(cb);
  listeners.set(event, set);
  return () => void set.delete(cb);
});

const CLOSE_REQUESTED_EVENT = "window-close-requested";

export const fakeNative = {
  invoke,
  invokeBuiltin: invoke,
  listen,
  emit: vi.fn(async () => {}),
  emitTo: vi.fn(async () => {}),
  currentWindowLabel: () => "main",
  // Holding the close button is listening for its event; fire it with shell.fire.
  onCloseRequested: vi.fn(async (cb: EventCallback) => listen(CLOSE_REQUESTED_EVENT, cb)),
  CLOSE_REQUESTED_EVENT,
};

/** A promise the test settles by hand, to look at a screen while a call is still running. */
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const shell = {
  /** Forgets every answer, listener and recorded call. */
  reset() {
    handlers.clear();
    listeners.clear();
    invoke.mockClear();
    listen.mockClear();
    fakeNative.onCloseRequested.mockClear();
  },
  /** `cmd` answers with what `answer` returns (or throws), or with `answer` itself. */
  answer(cmd: string, answer: unknown) {
    handlers.set(cmd, typeof answer === "function" ? (answer as Handler) : () => answer);
  },
  /** `cmd` fails with the error text `text`. */
  fail(cmd: string, text: string) {
    handlers.set(cmd, () => Promise.reject(text));
  },
  /** The arguments of every call of `cmd`, in order. */
  calls(cmd: string): Record<string, unknown>[] {
    return invoke.mock.calls.filter(([c]) => c === cmd).map(([, args]) => args ?? {});
  },
  /** How many subscriptions to `event` are live. */
  listening(event: string): number {
    return listeners.get(event)?.size ?? 0;
  },
  fire(event: string, payload: unknown) {
    const e: ShellEvent = { event, payload };
    for (const cb of listeners.get(event) ?? []) cb(e);
  },
};
