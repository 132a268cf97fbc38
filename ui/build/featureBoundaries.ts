import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import ts from "typescript";
import type { Plugin } from "vite";

// Which folder of src/ may import which. A folder here is a top-level folder of src/. The layers,
// top to bottom; an import may point down, never up:
//
//   files in src/     The page's start (entry.tsx, main.tsx): they may import anything, and they alone
//                     import app/.
//   app/              The composition: the root App, the frame that mounts the features' screens, the
//                     exit and the screens shown before sign-in. It may import everything.
//   any other folder  A feature: accounts/, chat/, voice/, wisps/, wallet/, social/ ... and every later
//                     one, with no need to be listed here. A feature imports itself, services/, shell/,
//                     shared/ and styles/, and never another feature.
//   services/         What several features use and that talks to the native side (the wallet link,
//                     the restore sources). It imports services/, shell/, shared/ and styles/.
//   shell/            The door to the native side (native.ts, os/, commands.ts), the frame's stores and
//                     the tabs. It imports shell/, shared/ and styles/.
//   shared/, styles/  Widgets, pure helpers and styles for everyone. They import shared/ and styles/.
//   test/             Helpers for tests. Only test files import it; it imports what services/ may.
//
// Test files follow the rule of their folder, so a feature's tests cannot lean on another feature
// either. Imports of packages and of files outside src/ are not governed here.

const COMMON = ["shared", "styles"];
const APP = "app";
const SERVICES = "services";
const SHELL = "shell";
const TEST_HELPERS = "test";
const NOT_FEATURES = [...COMMON, APP, SERVICES, SHELL, TEST_HELPERS];

const SOURCE = /\.(ts|tsx)$/;
const TEST_FILE = /\.test\.(ts|tsx)$/;

export interface Violation {
  /** The importing file, relative to src/. */
  file: string;
  specifier: string;
  reason: string;
}

const topFolder = (rel: string) => (rel.includes("/") ? rel.slice(0, rel.indexOf("/")) : null);
const isFeature = (top: string) => !NOT_FEATURES.includes(top);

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
  if (target === APP) return source === APP ? null : `only the page's start imports ${APP}/`;
  if (source === APP) return null;
  if (COMMON.includes(source)) return COMMON.includes(target) ? null : `shared code imports only ${COMMON.join("/, ")}/`;
  if (COMMON.includes(target) || target === TEST_HELPERS) return null;
  if (source === SHELL) return target === SHELL ? null : `shell/ imports no ${isFeature(target) ? "feature" : "folder above it"} (${target}/)`;
  if (source === SERVICES || source === TEST_HELPERS) {
    return isFeature(target) ? `${source}/ imports no feature (${target}/)` : null;
  }
  // From here on, `source` is a feature.
  if (target === source || target === SHELL || target === SERVICES) return null;
  return `the feature ${source}/ may not import the feature ${target}/ (features meet only in ${APP}/, ${SERVICES}/ and ${SHELL}/)`;
}

/** The files `text` imports, as written: static, type-only, re-exports and dynamic import(). */
export function importsOf(text: string): string[] {
  return ts.preProcessFile(text, true, true).importedFiles.map((f) => f.fileName);
}

/**
 * The names each import or re-export of `text` takes by name; a namespace import (`* as x`) takes
 * every name and is given as "*".
 */
export function namedImportsOf(text: string): { specifier: string; names: string[] }[] {
  const file = ts.createSourceFile("x.tsx", text, ts.ScriptTarget.Latest, false, ts.ScriptKind.TSX);
  const found: { specifier: string; names: string[] }[] = [];
  for (const statement of file.statements) {
    if (ts.isImportDeclaration(statement) && ts.isStringLiteral(statement.moduleSpecifier)) {
      const bindings = statement.importClause?.namedBindings;
      if (!bindings) continue;
      const names = ts.isNamespaceImport(bindings) ? ["*"] : bindings.elements.map((e) => (e.propertyName ?? e.name).text);
      found.push({ specifier: statement.moduleSpecifier.text, names });
    } else if (ts.isExportDeclaration(statement) && statement.moduleSpecifier && ts.isStringLiteral(statement.moduleSpecifier)) {
      const clause = statement.exportClause;
      const names = !clause || ts.isNamespaceExport(clause) ? ["*"] : clause.elements.map((e) => (e.propertyName ?? e.name).text);
      found.push({ specifier: statement.moduleSpecifier.text, names });
    }
  }
  return found;
}

const NATIVE_DOOR = `${SHELL}/native`;

/**
 * Why the file at `from` may not take `names` from the file at `to`, or null when it may: a
 * feature sends its commands through its API module (shell/api.ts), which fills in the signed-in
 * credentials, and never calls the native door's invoke itself. Its tests may.
 */
export function namedImportProblem(from: string, to: string, names: string[]): string | null {
  const source = topFolder(from);
  if (source === null || !isFeature(source) || TEST_FILE.test(from) || to !== NATIVE_DOOR) return null;
  return names.includes("invoke") || names.includes("*")
    ? `the feature ${source}/ sends its commands through its API module (${SHELL}/api.ts), never ${NATIVE_DOOR}'s invoke`
    : null;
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

/** Every import under `srcDir` that crosses a boundary it may not, or takes the native door's invoke into a feature. */
export function boundaryViolations(srcDir: string): Violation[] {
  return sourceFiles(srcDir)
    .sort()
    .flatMap((file) => {
      const text = readFileSync(path.join(srcDir, file), "utf8");
      const crossings = importsOf(text).flatMap((specifier) => {
        const target = resolveWithinSrc(file, specifier);
        const reason = target === null ? null : boundaryProblem(file, target);
        return reason ? [{ file, specifier, reason }] : [];
      });
      const doors = namedImportsOf(text).flatMap(({ specifier, names }) => {
        const target = resolveWithinSrc(file, specifier);
        const reason = target === null ? null : namedImportProblem(file, target.replace(SOURCE, ""), names);
        return reason ? [{ file, specifier, reason }] : [];
      });
      return [...crossings, ...doors];
    });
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
