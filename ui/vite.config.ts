import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { configDefaults, defineConfig } from "vitest/config";
import { featureBoundaries } from "./build/featureBoundaries.ts";
import { noInlineScripts } from "./build/noInlineScripts.ts";

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), noInlineScripts(), featureBoundaries(fileURLToPath(new URL("./src", import.meta.url)))],
  clearScreen: false,
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The web view supports module preload; the polyfill would only add code.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "happy-dom",
    setupFiles: ["src/test/setup.ts"],
    // Caps for a test or hook that hangs, far above what a sound one takes on a loaded machine: at
    // load 40 on 8 cores a hook's first import of a large screen took more than 10 s.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    include: ["src/**/*.test.{ts,tsx}", "build/**/*.test.ts"],
    // The import-rule fixtures are a pretend source tree, not tests.
    exclude: [...configDefaults.exclude, "build/fixtures/**"],
  },
});
