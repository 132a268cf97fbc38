import { describe, expect, it } from "vitest";
import { chunkPaths } from "./audioStore";

describe("chunk files of a reply", () => {
  it.each([
    ["/a/r_chunk_1.wav", 3, ["/a/r_chunk_1.wav", "/a/r_chunk_2.wav", "/a/r_chunk_3.wav"]],
    ["/a/r.wav", 2, ["/a/r_chunk_1.wav", "/a/r_chunk_2.wav"]],
    ["/a/r.wav", null, ["/a/r.wav"]],
  ])("%s with %s chunks", (first, total, paths) => expect(chunkPaths(first, total)).toEqual(paths));
});
