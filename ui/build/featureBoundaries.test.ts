import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { boundaryProblem, boundaryViolations, importsOf, namedImportProblem, namedImportsOf, resolveWithinSrc } from "./featureBoundaries";

const here = path.dirname(fileURLToPath(import.meta.url));

describe("boundaryProblem", () => {
  it.each([
    ["a feature imports itself", "chat/ChatPanel.tsx", "chat/messageStore.ts"],
    ["a feature imports the native door", "wisps/rosterStore.ts", "shell/native.ts"],
    ["a feature imports the tabs and the frame", "wisps/RosterSidebar.tsx", "shell/tabs/tabStore.ts"],
    ["a feature imports shared widgets and styles", "accounts/SignInScreen.tsx", "shared/Button.tsx"],
    ["a later feature imports the shell", "wallet/WalletPanel.tsx", "shell/ports.ts"],
    ["a feature imports a service", "wallet/WalletsScreen.tsx", "services/walletLink/externalWallet.ts"],
    ["a service imports the shell's door", "services/walletLink/localWallet.ts", "shell/native.ts"],
    ["a service imports another service", "services/restore/IpfsSource.tsx", "services/walletLink/WalletProof.tsx"],
    ["a service imports shared code", "services/restore/ProgressSteps.tsx", "shared/Button.tsx"],
    ["the composition mounts features", "app/App.tsx", "accounts/SignInScreen.tsx"],
    ["the composition imports services and the shell", "app/FrameProviders.tsx", "services/walletLink/ExternalWalletProvider.tsx"],
    ["the composition imports itself", "app/App.tsx", "app/exit/exitStore.ts"],
    ["a composition test imports the test helpers", "app/App.test.tsx", "test/fakeShell.ts"],
    ["the shell imports itself", "shell/tabs/tabStore.ts", "shell/timedInvoke.ts"],
    ["shared code imports shared code", "shared/Dropdown.tsx", "shared/cx.ts"],
    ["the page's start imports anything", "entry.tsx", "voice/AudioProvider.tsx"],
    ["the page's start imports the composition", "entry.tsx", "app/App.tsx"],
    ["a test imports the test helpers", "chat/ChatPanel.test.tsx", "test/fakeShell.ts"],
    ["a test helper imports the shell", "test/fakeShell.ts", "shell/native.ts"],
    ["a test helper imports a service", "test/fakeShell.ts", "services/walletLink/types.ts"],
  ])("allows: %s", (_, from, to) => {
    expect(boundaryProblem(from, to)).toBeNull();
  });

  it.each([
    ["a feature imports another", "chat/ChatPanel.tsx", "accounts/session/sessionStore.ts", /chat\/ may not import the feature accounts\//],
    ["a later feature imports an earlier one", "games/Board.tsx", "wisps/rosterStore.ts", /games\/ may not import the feature wisps\//],
    ["a feature imports the composition", "wisps/WispCard.tsx", "app/App.tsx", /only the page's start imports app\//],
    ["a feature imports the exit", "chat/ChatPanel.tsx", "app/exit/exitStore.ts", /only the page's start imports app\//],
    ["the shell imports the composition", "shell/tabs/tabStore.ts", "app/App.tsx", /only the page's start imports app\//],
    ["a service imports the composition", "services/walletLink/localWallet.ts", "app/App.tsx", /only the page's start imports app\//],
    ["a test helper imports the composition", "test/fakeShell.ts", "app/plugIn.ts", /only the page's start imports app\//],
    ["the shell imports a feature", "shell/tabs/tabStore.ts", "wisps/rosterStore.ts", /shell\/ imports no feature/],
    ["the shell imports a service", "shell/native.ts", "services/walletLink/types.ts", /shell\/ imports no folder above it/],
    ["a service imports a feature", "services/walletLink/WalletProof.tsx", "wallet/walletCacheStore.ts", /services\/ imports no feature/],
    ["shared code imports the shell", "shared/Button.tsx", "shell/native.ts", /shared code imports only/],
    ["shared code imports a service", "shared/Modal.tsx", "services/walletLink/types.ts", /shared code imports only/],
    ["shared code imports a feature", "shared/Card.tsx", "chat/messageStore.ts", /shared code imports only/],
    ["code that is not a test imports a test helper", "chat/ChatPanel.tsx", "test/fakeShell.ts", /only tests/],
    ["the composition outside its tests imports a test helper", "app/App.tsx", "test/fakeShell.ts", /only tests/],
    ["a test helper imports a feature", "test/fakeShell.ts", "accounts/session/sessionStore.ts", /test\/ imports no feature/],
    ["a folder imports the page's start", "app/App.tsx", "entry.tsx", /only the page's start/],
  ])("refuses: %s", (_, from, to, why) => {
    expect(boundaryProblem(from, to)).toMatch(why);
  });
});

describe("reading imports", () => {
  it("finds static, type-only, re-exported and dynamic imports, and side-effect ones", () => {
    const text = [
      'import { a } from "./a";',
      'import type { B } from "../b";',
      'export { c } from "./c";',
      'import "./side.css";',
      'vi.mock("../native", async () => (await import("../../test/fakeShell")).fakeNative);',
    ].join("\n");
    expect(importsOf(text)).toEqual(["./a", "../b", "./c", "./side.css", "../../test/fakeShell"]);
  });

  it("reads the names an import or re-export takes, a namespace as every name", () => {
    const text = [
      'import { invoke as call, listen } from "../shell/native";',
      'import type { Ev } from "../shell/native";',
      'import * as native from "../shell/native";',
      'export { emit } from "../shell/native";',
      'import React from "react";',
    ].join("\n");
    expect(namedImportsOf(text)).toEqual([
      { specifier: "../shell/native", names: ["invoke", "listen"] },
      { specifier: "../shell/native", names: ["Ev"] },
      { specifier: "../shell/native", names: ["*"] },
      { specifier: "../shell/native", names: ["emit"] },
    ]);
  });

  it.each([
    ["a feature taking invoke", "chat/useChatEngine.ts", ["invoke"], true],
    ["a feature taking the whole door", "chat/useChatEngine.ts", ["*"], true],
    ["a feature listening for events", "voice/audioStore.ts", ["listen", "emit"], false],
    ["a feature's test", "chat/ChatInterface.test.tsx", ["invoke"], false],
    ["the shell", "shell/api.ts", ["invoke"], false],
    ["a service", "services/restore/IpfsSource.tsx", ["invoke"], false],
  ])("the native door's invoke: %s", (_, from, names, refused) => {
    expect(namedImportProblem(from, "shell/native", names) !== null).toBe(refused);
  });

  it.each([
    ["a sibling", "chat/ChatPanel.tsx", "./messageStore", "chat/messageStore"],
    ["a folder up", "app/exit/ExitDialog.tsx", "../../accounts/SignInScreen", "accounts/SignInScreen"],
    ["a query dropped", "shell/pages.test.ts", "./x.html?raw", "shell/x.html"],
    ["a package", "chat/ChatPanel.tsx", "react", null],
    ["outside src/", "shell/pages.test.ts", "../../index.html?raw", null],
  ])("resolves %s", (_, from, specifier, to) => {
    expect(resolveWithinSrc(from, specifier)).toBe(to);
  });
});

describe("boundaryViolations", () => {
  it("catches a cross-feature import, one in a test, a feature calling invoke, a feature mounted by the shell and a service leaning on a feature", () => {
    expect(boundaryViolations(path.join(here, "fixtures/boundaries/src"))).toEqual([
      { file: "chat/ChatPanel.test.ts", specifier: "../accounts/session", reason: expect.stringMatching(/chat\/ may not import the feature accounts\//) },
      { file: "chat/ChatPanel.ts", specifier: "../accounts/session", reason: expect.stringMatching(/chat\/ may not import the feature accounts\//) },
      { file: "chat/ChatPanel.ts", specifier: "../shell/native", reason: expect.stringMatching(/chat\/ sends its commands through its API module/) },
      { file: "services/link.ts", specifier: "../accounts/session", reason: expect.stringMatching(/services\/ imports no feature/) },
      { file: "shell/frame.ts", specifier: "../chat/ChatPanel", reason: expect.stringMatching(/shell\/ imports no feature/) },
    ]);
  });

  it("finds none in the interface itself", () => {
    expect(boundaryViolations(path.join(here, "../src"))).toEqual([]);
  });
});
