import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WispsIpc } from "../native";
import { appVersion, restart } from "./app";
import { askDialog, confirmDialog, messageDialog, openDialog, saveDialog } from "./dialog";
import { convertFileSrc, exists, mkdir, readDir, readFile, readTextFile, remove, resolveDirectory, stat, writeFile, writeTextFile } from "./fs";
import { openUrl, shellOpen } from "./opener";
import { availableMonitors, currentMonitor, innerSize } from "./window";

let ipc: { label: string; invoke: ReturnType<typeof vi.fn<WispsIpc["invoke"]>>; listen: ReturnType<typeof vi.fn> };

beforeEach(() => {
  ipc = { label: "main", invoke: vi.fn<WispsIpc["invoke"]>(async () => null), listen: vi.fn() };
  window.__WISPS_IPC__ = ipc as unknown as WispsIpc;
});

afterEach(() => {
  delete window.__WISPS_IPC__;
});

describe("built-in operation wrappers", () => {
  it.each([
    ["openDialog", () => openDialog({ title: "Select Account Backup", filters: [{ name: "Wisp Backup", extensions: ["wisp-backup"] }] }),
      "plugin:dialog|open", { options: { title: "Select Account Backup", filters: [{ name: "Wisp Backup", extensions: ["wisp-backup"] }] } }],
    ["openDialog without options", () => openDialog(), "plugin:dialog|open", { options: {} }],
    ["saveDialog", () => saveDialog({ title: "Save Account Backup" }), "plugin:dialog|save", { options: { title: "Save Account Backup" } }],
    ["messageDialog", () => messageDialog("Done", { kind: "info" }), "plugin:dialog|message", { message: "Done", kind: "info" }],
    ["askDialog", () => askDialog("Delete?", { title: "Wisps" }), "plugin:dialog|ask", { message: "Delete?", title: "Wisps" }],
    ["confirmDialog", () => confirmDialog("Sure?"), "plugin:dialog|confirm", { message: "Sure?" }],
    ["readTextFile", () => readTextFile("/home/u/a.txt"), "plugin:fs|read_text_file", { path: "/home/u/a.txt", options: {} }],
    ["writeTextFile in a base directory", () => writeTextFile("signed-mint-tx.hex", "00ff", { baseDir: "AppLocalData" }),
      "plugin:fs|write_text_file", { path: "signed-mint-tx.hex", data: "00ff", options: { baseDir: "AppLocalData" } }],
    ["exists", () => exists("/home/u"), "plugin:fs|exists", { path: "/home/u", options: {} }],
    ["mkdir", () => mkdir("/home/u/x", { recursive: true }), "plugin:fs|mkdir", { path: "/home/u/x", options: { recursive: true } }],
    ["remove", () => remove("/home/u/x"), "plugin:fs|remove", { path: "/home/u/x", options: {} }],
    ["stat", () => stat("/home/u/x"), "plugin:fs|stat", { path: "/home/u/x", options: {} }],
    ["readDir", () => readDir("/home/u"), "plugin:fs|read_dir", { path: "/home/u", options: {} }],
    ["resolveDirectory", () => resolveDirectory("Home"), "plugin:path|resolve_directory", { directory: "Home" }],
    ["openUrl", () => openUrl("https://example.com"), "plugin:opener|open_url", { url: "https://example.com" }],
    ["shellOpen", () => shellOpen("mailto:me@example.com"), "plugin:shell|open", { path: "mailto:me@example.com" }],
    ["appVersion", () => appVersion(), "plugin:app|version", {}],
    ["restart", () => restart(), "plugin:process|restart", {}],
    ["innerSize of this window", () => innerSize(), "plugin:window|inner_size", {}],
    ["innerSize of another window", () => innerSize("visualizer"), "plugin:window|inner_size", { label: "visualizer" }],
    ["currentMonitor", () => currentMonitor(), "plugin:window|current_monitor", {}],
    ["availableMonitors", () => availableMonitors(), "plugin:window|available_monitors", {}],
  ])("%s calls its operation key", async (_, call, cmd, args) => {
    await call();
    expect(ipc.invoke).toHaveBeenCalledExactlyOnceWith(cmd, args);
  });

  it("dialogs pass the shell's answer through: a path, a list of paths or null", async () => {
    ipc.invoke.mockResolvedValueOnce("/home/u/a.png");
    await expect(openDialog()).resolves.toBe("/home/u/a.png");
    ipc.invoke.mockResolvedValueOnce(["/a", "/b"]);
    await expect(openDialog({ multiple: true })).resolves.toEqual(["/a", "/b"]);
    ipc.invoke.mockResolvedValueOnce(null);
    await expect(saveDialog()).resolves.toBeNull();
  });

  it("file bytes travel as base64 both ways, whole", async () => {
    const bytes = new Uint8Array(33000).map((_, i) => (i * 7) % 256);
    await writeFile("/home/u/b.bin", bytes, { append: true });
    const [cmd, args] = ipc.invoke.mock.calls[0] as [string, { path: string; data: string; options: object }];
    expect(cmd).toBe("plugin:fs|write_file");
    expect(args.options).toEqual({ append: true });
    ipc.invoke.mockResolvedValueOnce(args.data);
    await expect(readFile("/home/u/b.bin")).resolves.toEqual(bytes);
    ipc.invoke.mockResolvedValueOnce("AAEC/w==");
    await expect(readFile("/x")).resolves.toEqual(new Uint8Array([0, 1, 2, 255]));
  });

  it("refusals reach the caller as the shell's text", async () => {
    ipc.invoke.mockRejectedValueOnce("forbidden path: /etc/shadow");
    await expect(readTextFile("/etc/shadow")).rejects.toBe("forbidden path: /etc/shadow");
    ipc.invoke.mockRejectedValueOnce("Command plugin:dialog|open not allowed by ACL");
    await expect(openDialog()).rejects.toBe("Command plugin:dialog|open not allowed by ACL");
  });
});

describe("convertFileSrc", () => {
  it.each([
    ["/home/u/avatar.png", "asset://localhost/%2Fhome%2Fu%2Favatar.png"],
    ["/tmp/wisps_avatars/cropped_1765700000123.png", "asset://localhost/%2Ftmp%2Fwisps_avatars%2Fcropped_1765700000123.png"],
    ["/home/u/my pics/a#1?.png", "asset://localhost/%2Fhome%2Fu%2Fmy%20pics%2Fa%231%3F.png"],
    ["/home/u/été.png", "asset://localhost/%2Fhome%2Fu%2F%C3%A9t%C3%A9.png"],
  ])("%s", (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
  });
});
