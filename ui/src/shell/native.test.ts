import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  currentWindowLabel,
  emit,
  emitTo,
  invoke,
  listen,
  onCloseRequested,
  type ShellEvent,
  type WispsIpc,
} from "./native";

type Handler = (e: ShellEvent) => void;

/** A stand-in for the injected bridge: records calls and lets a test fire events. */
function fakeIpc(label = "main") {
  const handlers = new Map<string, Set<Handler>>();
  const ipc = {
    label,
    invoke: vi.fn<WispsIpc["invoke"]>(async () => null),
    listen: vi.fn((event: string, handler: Handler) => {
      const set = handlers.get(event) ?? new Set<Handler>();
      set.add(handler);
      handlers.set(event, set);
      return vi.fn(() => void set.delete(handler));
    }),
    fire(event: string, payload: unknown) {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    },
    listenerCount: (event: string) => handlers.get(event)?.size ?? 0,
  };
  return ipc;
}

afterEach(() => {
  delete window.__WISPS_IPC__;
});

describe("with the shell bridge", () => {
  let ipc: ReturnType<typeof fakeIpc>;
  beforeEach(() => {
    ipc = fakeIpc("visualizer");
    window.__WISPS_IPC__ = ipc;
  });

  it("invoke passes the command and its arguments and resolves with the answer", async () => {
    ipc.invoke.mockResolvedValueOnce([{ id: "w1" }]);
    await expect(invoke("list_wisps", { userId: "u", password: "p" })).resolves.toEqual([{ id: "w1" }]);
    expect(ipc.invoke).toHaveBeenCalledWith("list_wisps", { userId: "u", password: "p" });
  });

  it("invoke without arguments sends an empty object", async () => {
    await invoke("get_bundle_dir");
    expect(ipc.invoke).toHaveBeenCalledWith("get_bundle_dir", {});
  });

  it.each([
    ["a string, unchanged", "Invalid user_id: must not be empty", "Invalid user_id: must not be empty"],
    ["an Error, as its message", new Error("boom"), "boom"],
    ["an object, as JSON", { code: 7 }, '{"code":7}'],
  ])("invoke rejects with the error text when the bridge rejects with %s", async (_, raised, text) => {
    ipc.invoke.mockRejectedValueOnce(raised);
    await expect(invoke("get_bundle_dir")).rejects.toBe(text);
  });

  it("invoke turns a bridge that throws synchronously into a rejection", async () => {
    ipc.invoke.mockImplementationOnce(() => {
      throw new TypeError("cyclic object value");
    });
    await expect(invoke("get_bundle_dir")).rejects.toBe("cyclic object value");
  });

  it.each([
    ["emit", () => emit("wisp-model-changed", { wispId: "w1" }), "plugin:event|emit", { event: "wisp-model-changed", payload: { wispId: "w1" } }],
    ["emit without payload", () => emit("ping"), "plugin:event|emit", { event: "ping", payload: undefined }],
    ["emitTo", () => emitTo("visualizer", "level", 0.5), "plugin:event|emit_to", { target: "visualizer", event: "level", payload: 0.5 }],
  ])("%s calls the shell operation", async (_, call, cmd, args) => {
    await call();
    expect(ipc.invoke).toHaveBeenCalledExactlyOnceWith(cmd, args);
  });

  it("shell operations reject with the error text", async () => {
    ipc.invoke.mockRejectedValueOnce("window not found: visualizer");
    await expect(emitTo("visualizer", "level", 1)).rejects.toBe("window not found: visualizer");
  });

  it("listen delivers events of its name until unlistened", async () => {
    const got: ShellEvent<number>[] = [];
    const unlisten = await listen<number>("audio-level", (e) => got.push(e));
    ipc.fire("audio-level", 1);
    ipc.fire("other", 9);
    ipc.fire("audio-level", 2);
    unlisten();
    ipc.fire("audio-level", 3);
    expect(got).toEqual([
      { event: "audio-level", payload: 1 },
      { event: "audio-level", payload: 2 },
    ]);
    expect(ipc.listenerCount("audio-level")).toBe(0);
  });

  it("unlisten may be called twice and unsubscribes from the bridge once", async () => {
    const unlisten = await listen("e", () => {});
    unlisten();
    unlisten();
    const bridgeUnlisten = ipc.listen.mock.results[0].value as ReturnType<typeof vi.fn>;
    expect(bridgeUnlisten).toHaveBeenCalledTimes(1);
  });

  it("two listeners of one name each get the event and end independently", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await listen("e", a);
    await listen("e", b);
    stopA();
    ipc.fire("e", "x");
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledWith({ event: "e", payload: "x" });
  });

  it("onCloseRequested holds the close in the shell for as long as it lives", async () => {
    const cb = vi.fn();
    ipc.invoke.mockResolvedValueOnce(7);
    const stop = await onCloseRequested(cb);
    expect(ipc.invoke).toHaveBeenCalledExactlyOnceWith("plugin:event|listen", { event: "window-close-requested" });
    ipc.fire("window-close-requested", null);
    expect(cb).toHaveBeenCalledWith({ event: "window-close-requested", payload: null });
    stop();
    stop();
    expect(ipc.invoke).toHaveBeenLastCalledWith("plugin:event|unlisten", { event: "window-close-requested", eventId: 7 });
    expect(ipc.invoke).toHaveBeenCalledTimes(2);
    ipc.fire("window-close-requested", null);
    expect(cb).toHaveBeenCalledTimes(1);
  });

  it("currentWindowLabel is the bridge's label", () => {
    expect(currentWindowLabel()).toBe("visualizer");
  });
});

describe("without the shell bridge (plain browser)", () => {
  it("invoke rejects with a message that names the command", async () => {
    await expect(invoke("list_wisps", { userId: "u", password: "p" })).rejects.toMatch(/desktop shell is not available.*list_wisps/);
  });

  it("shell operations reject the same way", async () => {
    await expect(emit("ping")).rejects.toMatch(/not available/);
  });

  it("listen resolves to a harmless no-op", async () => {
    const cb = vi.fn();
    const unlisten = await listen("anything", cb);
    expect(() => unlisten()).not.toThrow();
    expect(cb).not.toHaveBeenCalled();
  });

  it("currentWindowLabel falls back to the main window", () => {
    expect(currentWindowLabel()).toBe("main");
  });
});
