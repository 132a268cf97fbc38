import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import { intersection } from "./fakeIntersection";

// Without vitest globals, Testing Library cannot register its own clean-up.
afterEach(cleanup);

// Waits are for conditions, never for a time: on a loaded machine a condition only comes later,
// so the caps are generous (the libraries' 1 s defaults failed sound tests under load). A test
// names no shorter cap of its own.
const WAIT_CAP_MS = 30_000;
configure({ asyncUtilTimeout: WAIT_CAP_MS });
const waitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback: Parameters<typeof waitFor>[0], options?: Parameters<typeof waitFor>[1]) =>
  waitFor(callback, typeof options === "number" ? options : { timeout: WAIT_CAP_MS, ...options })) as typeof vi.waitFor;

// Components that wait to be on screen see themselves on screen at once, unless a test hides them.
intersection.install();
afterEach(() => intersection.reset());
