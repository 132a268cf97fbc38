import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import ts from "typescript";
import type { Plugin } from "vite";

// Which folder of src/ may import which. A folder here is a top-level folder of src/.
//
//   shared/, styles/  Widgets, helpers and styles for everyone. They import shared/ and styles/ only.
//   shell/            The door to the native side (native.ts, os/, commands.ts), the frame, the tabs
//                     and the exit. It imports shell/, shared/ and styles/. Only its composition,
//                     shell/compose/ (the root App and the frame that mount the features' screens),
//                     also imports features.
//   any other folder  A feature: accounts/, chat/, voice/, wisps/ and every later one (wallet/,
//                     social/, settings/, games/, relationships/, updates/ ...), with no need to be
//                     listed here. A feature imports itself, shared/, styles/ and the public part of
//                     shell/ — all of it but SHELL_PRIVATE — and never another feature.
//   test/             Helpers for tests. Only test files import it; it imports what shell/ may.
//   files in src/     The page's start (entry.tsx, main.tsx): they may import anything.
//
// Test files follow the rule of their folder, so a feature's tests cannot lean on another feature
// either. Imports of packages and of files outside src/ are not governed here.

const COMMON = ["shared", "styles"];
const SHELL = "shell";
const TEST_HELPERS = "test";
/** Folders of shell/ that features may not import: the composition, which imports them, and the shell's own screens. */
const SHELL_PRIVATE = ["shell/compose/", "shell/exit/", "shell/screens/"];
const COMPOSITION = "shell/compose/";

const SOURCE = /\.(ts|tsx)$/;
const TEST_FILE = /\.test\.(ts|tsx)$/;

export interface Violation {
  /** The importing file, relative to src/. */
  file: string;
  specifier: string;
  reason: string;
}

const topFolder = (rel: string) => (rel.includes("/") ? rel.slice(0, rel.indexOf("/")) : null);
const isFeature = (top: string | null) => top !== null && top !== SHELL && top !== TEST_HELPERS && !COMMON.includes(top);

/**
 * Why the file at `from` may not import the file at `to` (both relative to src/, with forward
 * slashes), or null when it may.
 */
export function boundaryProblem(from: string, to: string): string | null {
  const source = topFolder(from);
  const target = topFolder(to);
  if (source === null) return null; // the page's start
  if (target === null) return `only the page's start imports ${to}`;
  if (target === TEST_HELPERS && !TEST_FILE.test(from) && source !== TEST_HELPERS) return "only tests import test helpers";
  if (COMMON.includes(source)) return COMMON.includes(target) ? null : `shared code imports only ${COMMON.join("/, ")}/`;
  if (COMMON.includes(target) || target === TEST_HELPERS) return null;
  if (source === SHELL || source === TEST_HELPERS) {
    if (!isFeature(target)) return null;
    return from.startsWith(COMPOSITION) ? null : `shell/ imports the feature ${target}/ only in ${COMPOSITION}`;
  }
  // From here on, `source` is a feature.
  if (target === source) return null;
  if (target === SHELL) {
    const hidden = SHELL_PRIVATE.find((p) => to.startsWith(p));
    return hidden ? `${hidden} is not part of the shell's door to features` : null;
  }
  return `the feature ${source}/ may not import the feature ${target}/ (features meet only through shell/)`;
}

/** The files `text` imports, as written: static, type-only, re-exports and dynamic import(). */
export function importsOf(text: string): string[] {
  return ts.preProcessFile(text, true, true).importedFiles.map((f) => f.fileName);
}

/** Where a relative specifier of `from` points, relative to src/; null for packages and files outside src/. */
export function resolveWithinSrc(from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const target = path.posix.normalize(path.posix.join(path.posix.dirname(from), specifier.replace(/\?.*$/, "")));
  return target.startsWith("../") ? null : target;
}

function sourceFiles(dir: string, prefix = ""): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const rel = prefix + entry.name;
    if (entry.isDirectory()) return sourceFiles(path.join(dir, entry.name), `${rel}/`);
    return SOURCE.test(entry.name) ? [rel] : [];
  });
}

/** Every import under `srcDir` that crosses a boundary it may not. */
export function boundaryViolations(srcDir: string): Violation[] {
  return sourceFiles(srcDir)
    .sort()
    .flatMap((file) =>
    importsOf(readFileSync(path.join(srcDir, file), "utf8")).flatMap((specifier) => {
      const target = resolveWithinSrc(file, specifier);
      const reason = target === null ? null : boundaryProblem(file, target);
      return reason ? [{ file, specifier, reason }] : [];
    }),
  );
}

export function formatViolations(violations: Violation[]): string {
  return [
    `${violations.length} import(s) cross a folder boundary (the rule is in build/featureBoundaries.ts):`,
    ...violations.map((v) => `  src/${v.file}: "${v.specifier}": ${v.reason}`),
  ].join("\n");
}

/** Fails the build when an import under `srcDir` breaks the rule above. */
export function featureBoundaries(srcDir: string): Plugin {
  return {
    name: "wisps-feature-boundaries",
    apply: "build",
    buildStart() {
      const violations = boundaryViolations(srcDir);
      if (violations.length > 0) this.error(formatViolations(violations));
    },
  };
}
