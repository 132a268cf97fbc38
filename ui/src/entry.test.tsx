import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { rootViewFor } from "./entry";
import { GATE_START, useGateStore } from "./accounts/gate/gateStore";

const VISUALIZER_TEXT = /^Audio visualizer$/;
// The application root's first words, while it asks the backend whether this is a first run.
const APP_STARTING = /Starting Wisps\.\.\./;

beforeEach(() => useGateStore.setState(GATE_START));

describe("root view by location path", () => {
  it("shows the visualizer at exactly /visualizer", async () => {
    render(rootViewFor("/visualizer"));
    expect(await screen.findByText(VISUALIZER_TEXT)).toBeTruthy();
    expect(screen.queryByText(APP_STARTING)).toBeNull();
  });

  it.each(["/", "/index.html", "/unknown/page", "/visualizer/", "/Visualizer", "/visualizer/extra", "/visualizer.html"])(
    "shows the application at %s",
    (path) => {
      render(rootViewFor(path));
      expect(screen.getByText(APP_STARTING)).toBeTruthy();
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
    // Outside the desktop shell the first-run check fails, which leads to the sign-in screen.
    ["/", /Sign in to your account/],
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
