// The unzip budget: a package may inflate only to a limit scaled by its own size, so a zip bomb is
// refused before it takes the page's memory.
import { describe, expect, it } from "vitest";
import * as fflate from "fflate";
import { UNZIP_CAP_BYTES, UNZIP_FLOOR_BYTES, unzipBudget } from "../../../viewer/limits.js";
import {
  unzipWithinBudget,
  unzipWithinBudgetNatively,
} from "../../../viewer/formats/threemf/unzip.js";
import { text } from "../../../../testkit/models/models.js";
import { inflatingPackage, setDeclaredSize } from "../../../../testkit/models/threemf-bombs.js";
import { CONTENT_TYPES, meshObject, modelXml } from "../../../../testkit/models/threemf.js";

const MB = 1024 * 1024;

describe("the unzip budget", () => {
  it.each([
    ["a small file gets the floor", 1000, UNZIP_FLOOR_BYTES],
    ["a 1 MB file gets 200 times its size", MB, 200 * MB],
    ["the floor and the cap are the format table's", 0, 16_000_000],
    ["a file past the cap's share gets the cap", 10_000_001, 2_000_000_000],
    ["a huge file gets the cap", 100 * MB, UNZIP_CAP_BYTES],
  ])("%s", (_, size, budget) => {
    expect(unzipBudget(size)).toBe(budget);
  });
});

describe("unzipWithinBudget", () => {
  const refuse = () => new Error("over budget");
  const entries = {
    "[Content_Types].xml": text(CONTENT_TYPES),
    "3D/3dmodel.model": text(modelXml({ objects: [meshObject(1, [2, 3, 4])] }).repeat(40)),
    "Metadata/thumbnail.png": new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]),
    "3D/Ünïcode name.model": text("<model/>"),
    "empty.txt": new Uint8Array(0),
  };

  it.each([
    ["deflated", { level: 6 }],
    ["stored", { level: 0 }],
  ])("gives the zip library's own result for a %s package", (_, options) => {
    const bytes = fflate.zipSync(entries, options);
    const unzipped = unzipWithinBudget(fflate, bytes, MB, refuse);
    const expected = fflate.unzipSync(bytes);
    expect(Object.keys(unzipped)).toEqual(Object.keys(expected));
    for (const name of Object.keys(expected))
      expect([...unzipped[name]]).toEqual([...expected[name]]);
  });

  it("refuses from the declared sizes before inflating anything", () => {
    const bytes = inflatingPackage(4 * MB);
    let inflaters = 0;
    const zip = {
      ...fflate,
      Inflate: class extends fflate.Inflate {
        constructor(...a) {
          super(...a);
          inflaters++;
        }
      },
    };
    expect(() => unzipWithinBudget(zip, bytes, MB, refuse)).toThrow("over budget");
    expect(inflaters).toBe(0);
  }, 30_000);

  it("stops an entry that holds more than it declares within one slice", () => {
    const bytes = inflatingPackage(8 * MB, { declaredSize: 100 });
    expect(fflate.unzipSync(bytes)["3D/3dmodel.model"]).toHaveLength(100);
    let inflated = 0;
    class CountingInflate extends fflate.Inflate {
      constructor(ondata) {
        super((chunk, final) => {
          inflated += chunk.length;
          ondata(chunk, final);
        });
      }
    }
    const zip = { ...fflate, Inflate: CountingInflate };
    const pastDeclared = () => new Error("past its declared size");
    expect(() => unzipWithinBudget(zip, bytes, 64 * MB, refuse, pastDeclared)).toThrow(
      "past its declared size",
    );
    // A slice of 16 KB inflates to 16 MB at most, so the check comes within one slice.
    expect(inflated).toBeGreaterThan(100);
    expect(inflated).toBeLessThan(17 * MB);
  }, 30_000);

  it.each([
    ["bytes that are not a zip", text("not a zip archive at all, just text"), "invalid zip data"],
    ["no bytes", new Uint8Array(0), "invalid zip data"],
  ])("rejects %s with the zip library's message", (_, bytes, message) => {
    expect(() => unzipWithinBudget(fflate, bytes, MB, refuse)).toThrow(message);
    expect(() => fflate.unzipSync(bytes)).toThrow(message);
  });
});

describe("unzipWithinBudgetNatively", () => {
  const refuse = () => new Error("over budget");
  const pastDeclared = () => new Error("past its declared size");
  const model = text(modelXml({ objects: [meshObject(1, [2, 3, 4])] }).repeat(400));
  const entries = {
    "[Content_Types].xml": text(CONTENT_TYPES),
    "3D/3dmodel.model": model,
    "Metadata/thumbnail.png": new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]),
    "empty.txt": new Uint8Array(0),
  };
  // Both unzips of the same bytes: the entries, or the error.
  const outcomes = async (bytes, budget = 64 * MB) => {
    const settle = (run) =>
      Promise.resolve()
        .then(run)
        .then(
          (files) => ({ files: Object.entries(files).map(([name, data]) => [name, [...data]]) }),
          (error) => ({ error: error.message }),
        );
    return [
      await settle(() => unzipWithinBudgetNatively(fflate, bytes, budget, refuse, pastDeclared)),
      await settle(() => unzipWithinBudget(fflate, bytes, budget, refuse, pastDeclared)),
    ];
  };
  // The offset of the first byte of an entry's data (no extra fields in these zips).
  const dataOf = (bytes, name) =>
    new TextDecoder("latin1").decode(bytes).indexOf(name) + name.length;

  it("has an inflater of the engine to use here", () => {
    expect(typeof DecompressionStream).toBe("function");
  });

  it.each([
    ["a deflated package", "files", () => fflate.zipSync(entries, { level: 6 })],
    ["a stored package", "files", () => fflate.zipSync(entries, { level: 0 })],
    ["a package over the budget", "error", () => fflate.zipSync(entries, { level: 6 }), 1000],
    [
      "an entry past its declared size",
      "error",
      () => inflatingPackage(2 * MB, { declaredSize: 100 }),
    ],
    [
      "an entry short of its declared size",
      "files",
      () => {
        const bytes = fflate.zipSync(entries, { level: 6 });
        setDeclaredSize(bytes, "3D/3dmodel.model", model.length + 5);
        return bytes;
      },
    ],
    [
      "an entry whose deflated data is broken",
      "error",
      () => {
        const bytes = fflate.zipSync(entries, { level: 6 });
        bytes.fill(
          0xff,
          dataOf(bytes, "3D/3dmodel.model") + 40,
          dataOf(bytes, "3D/3dmodel.model") + 60,
        );
        return bytes;
      },
    ],
    [
      "an entry cut short",
      "error",
      () => {
        const bytes = fflate.zipSync({ "3D/3dmodel.model": model }, { level: 6 });
        // The compressed size in the central directory and in the local header, halved.
        const view = new DataView(bytes.buffer);
        const central = new TextDecoder("latin1").decode(bytes).lastIndexOf("PK\x01\x02");
        const half = Math.floor(view.getUint32(central + 20, true) / 2);
        view.setUint32(central + 20, half, true);
        view.setUint32(18, half, true);
        return bytes;
      },
    ],
    ["bytes that are not a zip", "error", () => text("not a zip archive at all, just text")],
  ])(
    "ends %s as the zip library's unzip does",
    async (_, kind, make, budget) => {
      const [native, library] = await outcomes(make(), budget);
      expect(Object.keys(library)).toEqual([kind]);
      expect(native).toEqual(library);
    },
    30_000,
  );
});
