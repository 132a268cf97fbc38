import { describe, expect, it, vi } from "vitest";
import { OUTSIDE_DEADLINE_MS } from "./deadline";
import { readRegistry, registryEntries } from "./registry";

const settings = { category: "c".repeat(64), ipfsGateway: "https://gw.example" };

describe("reading the registry", () => {
  it("takes the latest revision's types, with defaults for missing fields", () => {
    const doc = {
      identities: {
        [settings.category]: {
          $schema: "x",
          "2024-01-02T00:00:00Z": { nfts: { parse: { types: { old: { name: "Old" } } } } },
          "2024-10-01T00:00:00Z": {
            nfts: {
              parse: {
                types: {
                  aa: {
                    name: "Ann",
                    description: "hi",
                    uris: { icon: "ipfs://Qm1/a.png" },
                    extensions: { attributes: [{ trait_type: "Creator", value: "x" }, { trait_type: "Creator", value: "y" }] },
                  },
                  bb: {},
                },
              },
            },
          },
        },
      },
    };
    expect(registryEntries(doc, settings)).toEqual([
      { commitment: "aa", name: "Ann", description: "hi", creator: "y", avatar: "https://gw.example/ipfs/Qm1/a.png" },
      { commitment: "bb", name: "Unknown", description: "", creator: null, avatar: null },
    ]);
  });

  it("lists nothing for a missing category (logged) or an identity without revisions (not logged)", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(registryEntries({ identities: {} }, settings)).toEqual([]);
    expect(log).toHaveBeenCalledWith("Category not found in BCMR");
    log.mockClear();
    expect(registryEntries({ identities: { [settings.category]: { $schema: "x" } } }, settings)).toEqual([]);
    expect(log).not.toHaveBeenCalled();
    log.mockRestore();
  });
});

describe("fetching the registry", () => {
  it("gives up at the deadline on a registry that never finishes its answer", async () => {
    vi.useFakeTimers();
    // Headers come at once; the body never ends until the request is aborted.
    const dripping = vi.fn(async (_url: string, init: RequestInit) => ({
      json: () => new Promise((_, reject) => init.signal?.addEventListener("abort", () => reject(new Error("aborted")))),
    }));
    vi.stubGlobal("fetch", dripping);
    try {
      const read = readRegistry({ hub: "", hubWs: "", registry: "https://registry.example/r.json", category: "c", ipfsGateway: "" });
      const failed = expect(read).rejects.toThrow("No answer from registry.example within 20 s");
      await vi.advanceTimersByTimeAsync(OUTSIDE_DEADLINE_MS);
      await failed;
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });
});
