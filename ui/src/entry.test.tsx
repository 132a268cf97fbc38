import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { rootViewFor } from "./entry";

const VISUALIZER_TEXT = /audio visualizer will appear here/i;
const APP_TITLE = { name: "WISPS" };

describe("root view by location path", () => {
  it("shows the visualizer at exactly /visualizer", () => {
    render(rootViewFor("/visualizer"));
    expect(screen.getByText(VISUALIZER_TEXT)).toBeTruthy();
    expect(screen.queryByRole("heading", APP_TITLE)).toBeNull();
  });

  it.each(["/", "/index.html", "/unknown/page", "/visualizer/", "/Visualizer", "/visualizer/extra", "/visualizer.html"])(
    "shows the application at %s",
    (path) => {
      render(rootViewFor(path));
      expect(screen.getByRole("heading", APP_TITLE)).toBeTruthy();
      expect(screen.queryByText(VISUALIZER_TEXT)).toBeNull();
    },
  );
});

describe("page entry", () => {
  afterEach(() => {
    document.body.innerHTML = "";
    window.history.replaceState(null, "", "/");
    vi.resetModules();
  });

  it.each([
    ["/visualizer", VISUALIZER_TEXT],
    ["/", /AI Identity & Memory System/],
  ])("main mounts the view for %s into #root", async (path, text) => {
    document.body.innerHTML = '<div id="root"></div>';
    window.history.replaceState(null, "", path);
    await act(async () => {
      await import("./main");
    });
    const root = document.getElementById("root")!;
    expect(root.textContent).toMatch(text);
  });
});
