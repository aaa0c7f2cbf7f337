// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { unzipSync, zipSync } from "fflate";
import { ThreeMFLoader } from "three/examples/jsm/loaders/3MFLoader.js";
import { importModel } from "../../../viewer/formats/import.js";
import { parseThreeMf } from "../../../viewer/formats/threemf.js";
import { flattenEntries } from "../../../viewer/formats/threemf/flatten.js";
import { text } from "../../../../testkit/models/models.js";
import {
  CONTENT_TYPES,
  GEAR,
  SHAFT,
  componentObject,
  meshObject,
  modelXml,
  partsAlone,
  productionEntries,
  relationships,
  zipPackage,
} from "../../../../testkit/models/threemf.js";

const buffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const packageOf = (entries, options) => buffer(zipPackage(entries, options));
const SIZE = ([x, y, z]) => ({ x, y, z });
const GEAR_STATS = { vertices: 8, faces: 12, boundingBox: SIZE(GEAR) };
const SHAFT_STATS = { vertices: 8, faces: 12, boundingBox: SIZE(SHAFT) };

describe("zip errors", () => {
  it("rejects bytes that are not a zip before the parser is tried", async () => {
    await expect(importModel("x.3mf", text("not a zip at all"))).rejects.toThrow(
      /^invalid zip data$/,
    );
  });

  it("rejects an entry with an unknown compression method", async () => {
    const bytes = zipPackage(productionEntries(), { level: 0 });
    const view = new DataView(bytes.buffer);
    // Mark every entry as method 99 in its local header and in the central directory.
    for (let i = 0; i + 4 <= bytes.length; i++) {
      const signature = view.getUint32(i, true);
      if (signature === 0x04034b50) view.setUint16(i + 8, 99, true);
      if (signature === 0x02014b50) view.setUint16(i + 10, 99, true);
    }
    await expect(importModel("x.3mf", bytes)).rejects.toThrow(/^unknown compression type 99$/);
  });
});

describe("parseThreeMf falls back to the package as written", () => {
  // An extra model part outside 3D/ is invisible to the parser but flattened into the root
  // part, where its dangling component makes the parser throw.
  const strayPart = [
    "Extra/stray.model",
    modelXml({ objects: [componentObject(1, ['objectid="99"'])] }),
  ];
  const rootWith = (items) => [
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    ["3D/3dmodel.model", modelXml({ objects: [meshObject(1, GEAR, "Gear")], items })],
    strayPart,
  ];
  // The package as the reader would see it flattened, zipped again for the plain parser.
  const flattenedPackage = (original) =>
    buffer(zipSync(flattenEntries(unzipSync(new Uint8Array(original)))));
  const errorOf = (fn) => {
    try {
      fn();
    } catch (error) {
      return error;
    }
    throw new Error("expected a throw");
  };

  it("shows the untouched package when the parser rejects the flattened one", async () => {
    const original = packageOf(rootWith(['objectid="1"']));
    const flattened = flattenedPackage(original);
    expect(() => new ThreeMFLoader().parse(flattened)).toThrow();
    const objects = await parseThreeMf(original);
    expect(objects).toHaveLength(1);
    expect(objects[0].name).toBe("Gear");
  });

  it("reports the flattened package's error when both fail", async () => {
    const original = packageOf(rootWith(['objectid="42"']));
    const flattened = flattenedPackage(original);
    const first = errorOf(() => new ThreeMFLoader().parse(flattened));
    const second = errorOf(() => new ThreeMFLoader().parse(original));
    expect(first.message).not.toBe(second.message);
    await expect(parseThreeMf(original)).rejects.toThrow(first.message);
    await expect(importModel("x.3mf", new Uint8Array(original))).rejects.toThrow(first.message);
  });

  it("reports the parser's error for a package it need not flatten", async () => {
    const entries = [["3D/3dmodel.model", modelXml({ objects: [meshObject(1, GEAR)] })]];
    await expect(importModel("x.3mf", zipPackage(entries))).rejects.toThrow(
      "THREE.ThreeMFLoader: Cannot find relationship file `rels` in 3MF archive.",
    );
  });
});

describe("3MF parts", () => {
  const single = (objects, items) => [
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    ["3D/3dmodel.model", modelXml({ objects, items })],
  ];

  it("names parts after their objects, in build order", async () => {
    const entries = single(
      [meshObject(1, GEAR, "  Left  "), meshObject(2, SHAFT)],
      ['objectid="1"', 'objectid="2"'],
    );
    const parts = partsAlone(await importModel("pair.3mf", zipPackage(entries)));
    expect(parts.map((part) => part.name)).toEqual(["Left", "Model 2"]);
    expect(parts.map((part) => part.stats)).toEqual([GEAR_STATS, SHAFT_STATS]);
  });

  it("names a single part after the file", async () => {
    const entries = single([meshObject(1, GEAR, "Named")], ['objectid="1"']);
    const parts = await importModel("one.3mf", zipPackage(entries));
    expect(parts.map((part) => part.name)).toEqual(["one.3mf"]);
  });

  it("shows a rotated and moved build item in its object's own coordinates", async () => {
    const entries = single(
      [meshObject(1, [1, 2, 3])],
      ['objectid="1" transform="0 1 0 -1 0 0 0 0 1 10 20 30"'],
    );
    const [part] = await importModel("turned.3mf", zipPackage(entries));
    expect(part.stats.boundingBox).toEqual({ x: 1, y: 2, z: 3 });
    expect(part.object.position.toArray()).toEqual([0, 0, 0]);
  });

  it("gives the whole group with zero stats when the only object holds no triangles", async () => {
    const empty = '<object id="1" type="model"><mesh><vertices/><triangles/></mesh></object>';
    const [part, ...rest] = await importModel(
      "empty.3mf",
      zipPackage(single([empty], ['objectid="1"'])),
    );
    expect(rest).toHaveLength(0);
    expect(part.name).toBe("empty.3mf");
    expect(part.stats).toEqual({ vertices: 0, faces: 0, boundingBox: { x: 0, y: 0, z: 0 } });
  });

  it("shares geometry between parts that place one object twice", async () => {
    const entries = single([meshObject(1, GEAR)], ['objectid="1"', 'objectid="1"']);
    const [first, second] = await importModel("twice.3mf", zipPackage(entries));
    const geometryOf = (part) => {
      let geometry;
      part.object.traverse((node) => node.isMesh && (geometry = node.geometry));
      return geometry;
    };
    expect(geometryOf(first)).toBe(geometryOf(second));
  });
});
