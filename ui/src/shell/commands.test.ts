import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { invoke, type WispsIpc } from "./native";
import { timedInvoke } from "./timedInvoke";
import registry from "../../../tests/shell/command_table_test.cpp?raw";
import commandsSource from "./commands.ts?raw";

beforeEach(() => {
  window.__WISPS_IPC__ = { label: "main", invoke: vi.fn<WispsIpc["invoke"]>(async () => null), listen: vi.fn() };
});
afterEach(() => {
  delete window.__WISPS_IPC__;
});

describe("the command table", () => {
  // The build's type check reads these calls: each @ts-expect-error fails it when the call under
  // it compiles, that is when the table no longer catches the fault. They run against a fake bridge.
  it("refuses at compile time a wrong name, a missing, misspelt or ill-typed argument", async () => {
    const u = { userId: "u", password: "p" };
    await Promise.all([
      invoke("list_wisps", u),
      invoke("check_first_run"),
      // @ts-expect-error a misspelt command
      invoke("list_wisp", u),
      // @ts-expect-error a built-in operation is called through its wrapper, not as a command
      invoke("plugin:fs|exists", { path: "/" }),
      // @ts-expect-error an argument missing
      invoke("list_wisps", { userId: "u" }),
      // @ts-expect-error an argument misspelt
      invoke("list_wisps", { userID: "u", password: "p" }),
      // @ts-expect-error an argument of the wrong type
      invoke("delete_wisp", { userId: "u", wispId: "w", password: "p", sweepAddress: 5 }),
      // @ts-expect-error no arguments for a command that needs them
      invoke("list_wisps"),
      // @ts-expect-error arguments for a command that takes none
      invoke("check_first_run", { userId: "u" }),
      // @ts-expect-error the timed call is checked the same way
      timedInvoke("anchor_sesion", { ...u, wispId: "w" }),
    ]);
    const roster: Promise<Wisp[]> = invoke("list_wisps", u);
    // @ts-expect-error the answer has the command's type
    const text: Promise<string> = invoke("list_wisps", u);
    await Promise.all([roster, text]);
  });

  it("names only commands the shell's registry holds", () => {
    // The registry's own test lists every command the page may call; a misspelt entry in the
    // table would type-check and then fail at run time with "Command … not found".
    const known = new Set([...registry.matchAll(/\{"([a-z0-9_]+)", Mode::/g)].map((m) => m[1]));
    const body = commandsSource.slice(commandsSource.indexOf("export interface Commands"));
    const table = [...body.matchAll(/^ {2}([a-z0-9_]+): \{ args:/gm)].map((m) => m[1]);
    expect(known.size).toBeGreaterThan(200);
    expect(table.length).toBeGreaterThan(15);
    expect(table.filter((name) => !known.has(name))).toEqual([]);
  });
});
