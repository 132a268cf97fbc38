import type { Plugin } from "vite";

// The shell's content security policy allows scripts from the app's own files only
// (script-src 'self' plus the hashes of the bundles). An inline script in a built page
// would silently not run there, so the build refuses to produce one.

const SCRIPT_TAG = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
const EVENT_HANDLER_ATTR = /<[a-z][^>]*\son[a-z]+\s*=/i;

/** Returns why `html` would break under the policy, or null when it is fine. */
export function inlineScriptProblem(html: string): string | null {
  for (const match of html.matchAll(SCRIPT_TAG)) {
    const [tag, attrs, body] = match;
    if (!/\ssrc\s*=/i.test(` ${attrs}`)) return `inline script: ${tag.slice(0, 80)}`;
    if (body.trim() !== "") return `script with both src and a body: ${tag.slice(0, 80)}`;
  }
  if (EVENT_HANDLER_ATTR.test(html)) return "inline event handler attribute (on...=)";
  return null;
}

export function noInlineScripts(): Plugin {
  return {
    name: "wisps-no-inline-scripts",
    apply: "build",
    enforce: "post",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const problem = inlineScriptProblem(html);
        if (problem) throw new Error(`${ctx.filename}: ${problem}`);
        return html;
      },
    },
  };
}
