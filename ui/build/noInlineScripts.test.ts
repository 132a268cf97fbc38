import { describe, expect, it } from "vitest";
import { inlineScriptProblem } from "./noInlineScripts";

describe("inlineScriptProblem", () => {
  it.each([
    ["a module bundle", '<script type="module" crossorigin src="/assets/index-abc.js"></script>'],
    ["no scripts at all", "<div id=\"root\"></div>"],
    ["a style block", "<style>body{color:red}</style>"],
  ])("accepts %s", (_, html) => {
    expect(inlineScriptProblem(html)).toBeNull();
  });

  it.each([
    ["an inline script", '<script type="module">import "/x.js"</script>', /inline script/],
    ["an empty inline script", "<script></script>", /inline script/],
    ["a script with src and a body", '<script src="/a.js">alert(1)</script>', /both src and a body/],
    ["a data-src attribute only", '<script data-src="/a.js">go()</script>', /inline script/],
    ["an event handler attribute", '<img src="/a.png" onerror="go()">', /event handler/],
  ])("refuses %s", (_, html, why) => {
    expect(inlineScriptProblem(html)).toMatch(why);
  });
});
