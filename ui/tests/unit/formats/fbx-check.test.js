// Binary FBX files are checked before the loader reads them: honest boxes open, records past
// what holds them and properties of no known type say that the file is damaged, arrays that
// declare more than the budget and compressed arrays that inflate past their declared size are
// refused, the latter without being inflated in full.
import { describe, expect, it } from "vitest";
import * as fflate from "fflate";
import { MAX_FBX_DEPTH, isModelRefusal } from "../../../viewer/limits.js";
import { checkBinaryFbx } from "../../../viewer/formats/fbx/fbx-check.js";
import { importModel } from "../../../viewer/formats/import.js";
import {
  binaryFbx,
  binaryFbxBox,
  fbxArray,
  fbxInt,
  fbxRecord,
} from "../../../../testkit/models/fbx-binary.js";
import { text } from "../../../../testkit/models/models.js";

const MB = 1_000_000;
const zeros = (bytes) => fflate.zlibSync(new Uint8Array(bytes), { level: 9 });
// Bytes and values that hardly compress, the same on every run.
const noise = (length) => Uint8Array.from({ length }, (_, i) => (i * 2654435761) >>> 24);
const waves = (length) => Array.from({ length }, (_, i) => Math.sin(i));
const objects = (...properties) => binaryFbx([fbxRecord("Objects", properties)]);
const refusalOf = (bytes) => {
  try {
    checkBinaryFbx(bytes.buffer, fflate);
  } catch (error) {
    return error;
  }
  return null;
};

// A zip library whose inflater counts what it hands on.
function countingZip() {
  const zip = { ...fflate, inflated: 0 };
  zip.Unzlib = class extends fflate.Unzlib {
    constructor(ondata) {
      super((chunk, final) => {
        zip.inflated += chunk.length;
        ondata(chunk, final);
      });
    }
  };
  return zip;
}

describe("an honest binary FBX box", () => {
  it.each([
    ["7.4 with stored arrays", { version: 7400 }],
    ["7.4 with deflated arrays", { version: 7400, compress: true }],
    ["7.5 with deflated arrays", { version: 7500, compress: true }],
  ])("%s opens with its stats and colour", async (_, options) => {
    const [part] = await importModel("box.fbx", binaryFbxBox(options));
    const { x, y, z } = part.stats.boundingBox;
    expect([part.stats.vertices, part.stats.faces]).toEqual([36, 12]);
    expect([x, y, z].map(Math.round)).toEqual([2, 3, 4]);
    let colour = null;
    part.object.traverse((node) => {
      if (node.isMesh) colour = node.material.color.getHexString();
    });
    expect(colour).toBe("c828d2");
  });

  it.each([
    [`${MAX_FBX_DEPTH} levels`, MAX_FBX_DEPTH, null],
    [`${MAX_FBX_DEPTH + 1} levels`, MAX_FBX_DEPTH + 1, /^The FBX file nests its records more/],
  ])("nested %s deep passes or is refused by the depth limit", (_, levels, refused) => {
    let record = fbxRecord("Leaf", [fbxInt(1)]);
    for (let level = 1; level < levels; level++) record = fbxRecord("Level", [], [record]);
    const error = refusalOf(binaryFbx([record]));
    if (refused === null) expect(error).toBeNull();
    else
      expect([isModelRefusal(error), error?.message]).toEqual([
        true,
        expect.stringMatching(refused),
      ]);
  });
});

describe("a damaged binary FBX", () => {
  it.each([
    ["a header cut short", () => text("Kaydara FBX Binary  \0\x1a\0"), "it ends inside its header"],
    [
      "a record whose end lies past the file",
      () => binaryFbx([fbxRecord("Objects", [fbxInt(1)], [], { endShift: 10_000 })]),
      "its record at byte 27 runs past the end of the file",
    ],
    [
      "a box cut in its objects",
      () => binaryFbxBox().slice(0, 600),
      "runs past the end of the file",
    ],
    [
      "a record that runs past the one holding it",
      () =>
        binaryFbx([
          fbxRecord("Objects", [], [fbxRecord("Geometry", [fbxInt(1)], [], { endShift: 40 })]),
        ]),
      "its record at byte 47 runs past the end of the record that holds it",
    ],
    [
      "a stored array that declares more values than it holds",
      () => objects(fbxArray("f", [1, 2, 3], { count: 1000 })),
      "its record at byte 27 holds properties past its own end",
    ],
    [
      "a property of an unknown type",
      () => objects({ type: "Z", value: 1 }),
      "its record at byte 27 holds a property of an unknown type",
    ],
    [
      "a compressed array that is not zlib data",
      () => objects(fbxArray("f", [1, 2], { compress: true, data: text("plain words here") })),
      "its array at byte 47 does not inflate: invalid zlib data",
    ],
    [
      "a compressed array that inflates short of its count",
      () => objects(fbxArray("f", [1, 2, 3, 4], { compress: true, count: 8 })),
      "its array at byte 47 inflates to fewer bytes than it declares",
    ],
    [
      "a long compressed array that is not zlib data",
      () => objects(fbxArray("f", [], { compress: true, count: 5000, data: noise(20_000) })),
      "its array at byte 47 does not inflate: ",
    ],
    [
      "a long compressed array that inflates short of its count",
      () => objects(fbxArray("d", waves(8000), { compress: true, count: 9000 })),
      "its array at byte 47 inflates to fewer bytes than it declares",
    ],
  ])("%s says where it is damaged", async (_, bytes, detail) => {
    const error = await importModel("x.fbx", bytes()).catch((failure) => failure);
    expect(isModelRefusal(error)).toBe(false);
    expect(error.message).toMatch(/^The FBX file is damaged \(.+\), so it cannot be shown\.$/);
    expect(error.message).toContain(detail);
  });
});

describe("the limits of a binary FBX's arrays", () => {
  it.each([
    [
      "one array that declares 34 GB",
      () => objects(fbxArray("d", [], { compress: true, count: 2 ** 32 - 1, data: zeros(8) })),
      /^The FBX file declares 34.4 GB of arrays, more than the 64.0 MB this viewer makes for a file of \d+ bytes, so it cannot be shown\.$/,
    ],
    [
      "four arrays of 20 MB each, within the limit one by one",
      () => {
        const array = fbxArray("f", [], { compress: true, count: 5 * MB, data: zeros(20 * MB) });
        return objects(array, array, array, array);
      },
      /^The FBX file declares 80.0 MB of arrays, more than the 64.0 MB this viewer makes for a file of [\d.]+ KB/,
    ],
    [
      "a short compressed array that inflates past its declared size",
      () => objects(fbxArray("f", [], { compress: true, count: 1000, data: zeros(1 * MB) })),
      /^The FBX file holds an array that unpacks to more than the size it declares, so it cannot be shown\.$/,
    ],
    [
      "a long compressed array that inflates past its declared size",
      () => objects(fbxArray("f", [], { compress: true, count: 1000, data: zeros(32 * MB) })),
      /^The FBX file holds an array that unpacks to more than the size it declares, so it cannot be shown\.$/,
    ],
  ])("%s is refused by name of the limit", async (_, bytes, message) => {
    const error = await importModel("x.fbx", bytes()).catch((failure) => failure);
    expect(isModelRefusal(error)).toBe(true);
    expect(error.message).toMatch(message);
  });

  it("stops inflating a bomb soon after its declared size", () => {
    const bomb = zeros(64 * MB);
    const zip = countingZip();
    const bytes = objects(fbxArray("f", [], { compress: true, count: 1000, data: bomb }));
    expect(() => checkBinaryFbx(bytes.buffer, zip)).toThrow(/unpacks to more than the size/);
    expect(bomb.length).toBeLessThan(100_000);
    expect(zip.inflated).toBeGreaterThan(4000);
    expect(zip.inflated).toBeLessThan(5 * MB);
  });

  it("inflates an honest array once to the end", () => {
    const zip = countingZip();
    const values = waves(50_000);
    checkBinaryFbx(objects(fbxArray("d", values, { compress: true })).buffer, zip);
    expect(zip.inflated).toBe(values.length * 8);
  });
});
