import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { boundaryProblem, boundaryViolations, importsOf, resolveWithinSrc } from "./featureBoundaries";

const here = path.dirname(fileURLToPath(import.meta.url));

describe("boundaryProblem", () => {
  it.each([
    ["a feature imports itself", "chat/ChatPanel.tsx", "chat/messageStore.ts"],
    ["a feature imports the native door", "wisps/rosterStore.ts", "shell/native.ts"],
    ["a feature imports the tabs and the frame", "wisps/RosterSidebar.tsx", "shell/tabs/tabStore.ts"],
    ["a feature imports shared widgets and styles", "accounts/SignInScreen.tsx", "shared/Button.tsx"],
    ["a later feature imports the shell", "wallet/WalletPanel.tsx", "shell/ports.ts"],
    ["the composition mounts features", "shell/compose/App.tsx", "accounts/SignInScreen.tsx"],
    ["the shell imports itself", "shell/exit/exitStore.ts", "shell/timedInvoke.ts"],
    ["shared code imports shared code", "shared/Dropdown.tsx", "shared/cx.ts"],
    ["the page's start imports anything", "entry.tsx", "voice/AudioProvider.tsx"],
    ["a test imports the test helpers", "chat/ChatPanel.test.tsx", "test/fakeShell.ts"],
    ["a test helper imports the shell", "test/fakeShell.ts", "shell/native.ts"],
  ])("allows: %s", (_, from, to) => {
    expect(boundaryProblem(from, to)).toBeNull();
  });

  it.each([
    ["a feature imports another", "chat/ChatPanel.tsx", "accounts/session/sessionStore.ts", /chat\/ may not import the feature accounts\//],
    ["a later feature imports an earlier one", "games/Board.tsx", "wisps/rosterStore.ts", /games\/ may not import the feature wisps\//],
    ["a feature imports the composition", "wisps/WispCard.tsx", "shell/compose/App.tsx", /shell\/compose\/ is not part/],
    ["a feature imports the exit", "chat/ChatPanel.tsx", "shell/exit/exitStore.ts", /shell\/exit\/ is not part/],
    ["the shell outside its composition imports a feature", "shell/exit/exitStore.ts", "wisps/rosterStore.ts", /only in shell\/compose\//],
    ["shared code imports the shell", "shared/Button.tsx", "shell/native.ts", /shared code imports only/],
    ["shared code imports a feature", "shared/Card.tsx", "chat/messageStore.ts", /shared code imports only/],
    ["code that is not a test imports a test helper", "chat/ChatPanel.tsx", "test/fakeShell.ts", /only tests/],
    ["a test helper imports a feature", "test/fakeShell.ts", "accounts/session/sessionStore.ts", /only in shell\/compose\//],
    ["a folder imports the page's start", "shell/compose/App.tsx", "entry.tsx", /only the page's start/],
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

  it.each([
    ["a sibling", "chat/ChatPanel.tsx", "./messageStore", "chat/messageStore"],
    ["a folder up", "shell/compose/App.tsx", "../../accounts/SignInScreen", "accounts/SignInScreen"],
    ["a query dropped", "shell/pages.test.ts", "./x.html?raw", "shell/x.html"],
    ["a package", "chat/ChatPanel.tsx", "react", null],
    ["outside src/", "shell/pages.test.ts", "../../index.html?raw", null],
  ])("resolves %s", (_, from, specifier, to) => {
    expect(resolveWithinSrc(from, specifier)).toBe(to);
  });
});

describe("boundaryViolations", () => {
  it("catches a cross-feature import, a feature mounted outside the composition, and one in a test", () => {
    expect(boundaryViolations(path.join(here, "fixtures/boundaries/src"))).toEqual([
      { file: "chat/ChatPanel.test.ts", specifier: "../accounts/session", reason: expect.stringMatching(/chat\/ may not import the feature accounts\//) },
      { file: "chat/ChatPanel.ts", specifier: "../accounts/session", reason: expect.stringMatching(/chat\/ may not import the feature accounts\//) },
      { file: "shell/frame.ts", specifier: "../chat/ChatPanel", reason: expect.stringMatching(/only in shell\/compose\//) },
    ]);
  });

  it("finds none in the interface itself", () => {
    expect(boundaryViolations(path.join(here, "../src"))).toEqual([]);
  });
});
