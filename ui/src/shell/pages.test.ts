import { describe, expect, it } from "vitest";
import indexHtml from "../../index.html?raw";
import splashHtml from "../../public/splashscreen.html?raw";

// The shell serves these two pages under a policy that allows scripts from the app's
// files only, and styles of the splash only through its nonce-marked block.
const parse = (html: string) => new DOMParser().parseFromString(html, "text/html");

describe("splash page", () => {
  const doc = parse(splashHtml);

  it("is self-contained: no script, no stylesheet link, one nonce-marked style block", () => {
    expect(doc.querySelectorAll("script")).toHaveLength(0);
    expect(doc.querySelectorAll('link[rel~="stylesheet"]')).toHaveLength(0);
    const styles = doc.querySelectorAll("style");
    expect(styles).toHaveLength(1);
    expect(styles[0].getAttribute("nonce")).toBe("__WISPS_STYLE_NONCE__");
    expect(styles[0].textContent).not.toMatch(/@import|url\(/);
  });

  it("has no style attributes (a nonce policy refuses them)", () => {
    expect(doc.querySelectorAll("[style]")).toHaveLength(0);
  });

  it("loads only the banner image", () => {
    const srcs = [...doc.querySelectorAll("[src], [href]")].map((el) => el.getAttribute("src") ?? el.getAttribute("href"));
    expect(srcs).toEqual(["/wisps_banner.png"]);
    expect(doc.querySelector("img")?.getAttribute("alt")).toBe("Wisps");
  });

  it("shows the title, a chain of four blocks and three links, and the caption", () => {
    expect(doc.title).toBe("Wisps");
    const chain = [...doc.querySelectorAll(".chain > *")].map((el) => el.className);
    expect(chain).toEqual(["block", "link", "block", "link", "block", "link", "block"]);
    expect(doc.querySelector(".caption")?.textContent).toBe("Building Memory Chain");
  });
});

describe("main page", () => {
  const doc = parse(indexHtml);

  it("declares language, character set, icon, viewport and title", () => {
    expect(doc.documentElement.lang).toBe("en");
    expect(doc.querySelector("meta[charset]")?.getAttribute("charset")).toBe("UTF-8");
    expect(doc.querySelector('link[rel="icon"]')?.getAttribute("href")).toBe("/wisps.ico");
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe("width=device-width, initial-scale=1.0");
    expect(doc.title).toBe("Wisps - AI Identity & Memory System");
    expect(indexHtml).toContain("<title>Wisps - AI Identity &amp; Memory System</title>");
  });

  it("has one empty #root in its body and loads its script as a module", () => {
    expect(doc.body.children[0]?.id).toBe("root");
    expect(doc.getElementById("root")?.childNodes).toHaveLength(0);
    const scripts = [...doc.querySelectorAll("script")];
    expect(scripts.map((s) => [s.type, s.textContent])).toEqual([["module", ""]]);
  });

  it("carries no style-nonce placeholder (its styles rely on the policy's unsafe-inline)", () => {
    expect(indexHtml).not.toContain("__WISPS_STYLE_NONCE__");
  });
});
