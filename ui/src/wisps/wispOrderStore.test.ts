import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import { useWispOrder } from "./useWispOrder";
import { WISP_ORDER_STORAGE_KEY, createWispOrderStore, orderWisps, useWispOrderStore } from "./wispOrderStore";

const wisp = (wisp_id: string) => ({ wisp_id, name: wisp_id }) as Wisp;
const ids = (wisps: Wisp[]) => wisps.map((w) => w.wisp_id);

beforeEach(() => {
  localStorage.clear();
  useWispOrderStore.setState({ orderByUser: {} });
});

afterEach(() => vi.restoreAllMocks());

describe("orderWisps", () => {
  it.each([
    ["no stored order: roster order", ["a", "b", "c"], [], ["a", "b", "c"]],
    ["stored order first, then the new wisps in roster order", ["a", "b", "c", "d"], ["c", "a"], ["c", "a", "b", "d"]],
    ["stored wisps that are gone are skipped", ["a", "b"], ["x", "b", "y", "a"], ["b", "a"]],
    ["an id stored twice shows once", ["a", "b"], ["b", "b", "a"], ["b", "a"]],
  ])("%s", (_, roster, stored, shown) => {
    expect(ids(orderWisps(roster.map(wisp), stored))).toEqual(shown);
  });
});

describe("the order store", () => {
  it("survives a reload under its key, one list per user", () => {
    useWispOrderStore.getState().setWispOrder("alice", ["b", "a"]);
    expect(JSON.parse(localStorage.getItem(WISP_ORDER_STORAGE_KEY)!).state).toEqual({ orderByUser: { alice: ["b", "a"] } });
    const reloaded = createWispOrderStore();
    expect(reloaded.getState().getWispOrder("alice")).toEqual(["b", "a"]);
    expect(reloaded.getState().getWispOrder("bob")).toEqual([]);
  });

  it.each([
    ["text that is not JSON", "{oops", []],
    ["a list in place of the map", JSON.stringify({ state: { orderByUser: ["a"] }, version: 0 }), []],
    ["ids that are not texts", JSON.stringify({ state: { orderByUser: { alice: ["a", 5, null], bob: "b" } }, version: 0 }), ["a"]],
  ])("reads %s without failing, keeping what is well formed", (_, saved, alice) => {
    localStorage.setItem(WISP_ORDER_STORAGE_KEY, saved);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const store = createWispOrderStore();
    expect(store.getState().getWispOrder("alice")).toEqual(alice);
    expect(store.getState().getWispOrder("bob")).toEqual([]);
  });
});

describe("useWispOrder", () => {
  it("stores the roster's order for a user who has none, and follows a stored order", () => {
    const roster = ["a", "b", "c"].map(wisp);
    const { result } = renderHook(() => useWispOrder("alice", roster));
    expect(useWispOrderStore.getState().getWispOrder("alice")).toEqual(["a", "b", "c"]);
    act(() => useWispOrderStore.getState().setWispOrder("alice", ["c", "b", "a"]));
    expect(ids(result.current)).toEqual(["c", "b", "a"]);
  });

  it("does not rewrite a stored order that names wisps which are gone", () => {
    useWispOrderStore.getState().setWispOrder("alice", ["gone", "b"]);
    const { result } = renderHook(() => useWispOrder("alice", ["a", "b"].map(wisp)));
    expect(ids(result.current)).toEqual(["b", "a"]);
    expect(useWispOrderStore.getState().getWispOrder("alice")).toEqual(["gone", "b"]);
  });

  it.each([
    ["without a user", null, ["a"]],
    ["with an empty roster", "alice", []],
  ])("stores nothing %s", (_, userId, roster) => {
    renderHook(() => useWispOrder(userId, roster.map(wisp)));
    expect(useWispOrderStore.getState().orderByUser).toEqual({});
  });
});
