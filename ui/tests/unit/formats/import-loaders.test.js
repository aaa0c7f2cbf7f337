import { describe, expect, it, vi } from "vitest";
import { createModuleCache } from "../../../viewer/formats/loaders.js";
import { importModel } from "../../../viewer/formats/import.js";
import { BufferGeometry } from "three";
import { EXPORTED_FIXTURES } from "../../../../testkit/models/exported.js";
import {
  BOX_QUADS,
  asciiPly,
  boxCorners,
  boxObj,
  text,
} from "../../../../testkit/models/models.js";

describe("createModuleCache", () => {
  it("loads a module once and hands the same promise to every caller", async () => {
    const module = { name: "stl" };
    const importer = vi.fn(async () => module);
    const load = createModuleCache({ stl: importer });
    const first = load("stl");
    expect(load("stl")).toBe(first);
    expect(await first).toBe(module);
    expect(await load("stl")).toBe(module);
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it("forgets a failed load so that the next call tries again", async () => {
    const module = { name: "obj" };
    const importer = vi
      .fn()
      .mockRejectedValueOnce(new TypeError("Failed to fetch dynamically imported module"))
      .mockResolvedValueOnce(module);
    const load = createModuleCache({ obj: importer });
    await expect(load("obj")).rejects.toThrow("Failed to fetch dynamically imported module");
    expect(await load("obj")).toBe(module);
    expect(importer).toHaveBeenCalledTimes(2);
  });

  it("rejects a key it does not know", async () => {
    await expect(createModuleCache({})("step")).rejects.toThrow('No module for "step"');
  });
});

describe("importModel and parser modules", () => {
  it("rejects with the loading error, then loads the parser on the next import", async () => {
    vi.doMock("three/examples/jsm/loaders/PLYLoader.js", () => {
      throw new TypeError("Failed to fetch dynamically imported module: PLYLoader.js");
    });
    const box = asciiPly(boxCorners(), BOX_QUADS);
    // The test runner wraps the module system's error; the original is its cause.
    const error = await importModel("box.ply", box).catch((failure) => failure);
    expect(error).toBeInstanceOf(Error);
    expect(error.cause?.message ?? error.message).toBe(
      "Failed to fetch dynamically imported module: PLYLoader.js",
    );
    vi.doUnmock("three/examples/jsm/loaders/PLYLoader.js");
    const [part] = await importModel("box.ply", box);
    expect(part.stats.faces).toBe(12);
  });
});

// A load that a newer one replaced stops at its next step instead of parsing on.
describe("importModel with a signal", () => {
  it.each(EXPORTED_FIXTURES.map((fixture) => [fixture.file, fixture]))(
    "%s: aborted while the import runs, it rejects with the abort and returns no parts",
    async (file, fixture) => {
      const load = new AbortController();
      const importing = importModel(file, await fixture.bytes(), { signal: load.signal });
      load.abort();
      await expect(importing).rejects.toMatchObject({ name: "AbortError" });
    },
  );

  it("an import whose signal never aborts gives its parts", async () => {
    const load = new AbortController();
    const parts = await importModel("box.ply", asciiPly(boxCorners(), BOX_QUADS), {
      signal: load.signal,
    });
    expect(parts.map((part) => part.stats.faces)).toEqual([12]);
  });

  it("disposes what it parsed before it saw the abort", async () => {
    const load = new AbortController();
    const dispose = vi.spyOn(BufferGeometry.prototype, "dispose");
    try {
      // The simple OBJ reader parses without waiting for a module: the abort is seen after it.
      const importing = importModel("box.obj", text(boxObj()), { signal: load.signal });
      load.abort();
      await expect(importing).rejects.toMatchObject({ name: "AbortError" });
      expect(dispose).toHaveBeenCalledTimes(1);
    } finally {
      dispose.mockRestore();
    }
  });
});
