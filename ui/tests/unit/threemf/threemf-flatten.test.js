// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { unzipSync } from "fflate";
import { importModel } from "../../../viewer/formats/import.js";
import { flattenEntries } from "../../../viewer/formats/threemf/flatten.js";
import {
  CONTENT_TYPES,
  GEAR,
  PRODUCTION_NS,
  SHAFT,
  TEXTURE_TYPE,
  componentObject,
  meshObject,
  modelXml,
  productionEntries,
  relationships,
  zipPackage,
  partsAlone,
} from "../../../../testkit/models/threemf.js";

const buffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
const packageOf = (entries, options) => buffer(zipPackage(entries, options));
const decode = (bytes) => new TextDecoder().decode(bytes);
const parseXml = (bytes) => new DOMParser().parseFromString(decode(bytes), "application/xml");

// The package's entries as the reader gets them, rewritten; null when they are left as written.
function flatten(entries) {
  const flattened = flattenEntries(unzipSync(zipPackage(entries)));
  return flattened === null ? null : { entries: flattened, names: Object.keys(flattened) };
}

// The root document's objects and build items as plain records.
function summary(document) {
  const objects = [...document.querySelectorAll("resources > object")].map((object) => ({
    id: object.getAttribute("id"),
    name: object.getAttribute("name"),
    components: [...object.querySelectorAll("component")].map((c) => c.getAttribute("objectid")),
  }));
  const items = [...document.querySelectorAll("build > item")].map((item) =>
    item.getAttribute("objectid"),
  );
  return { objects, items };
}

const SIZE = ([x, y, z]) => ({ x, y, z });
const GEAR_STATS = { vertices: 8, faces: 12, boundingBox: SIZE(GEAR) };
const SHAFT_STATS = { vertices: 8, faces: 12, boundingBox: SIZE(SHAFT) };

describe("flattenEntries on the Production Extension example", () => {
  it("renumbers across the package and gathers every object in the root part", async () => {
    const flat = flatten(productionEntries());
    expect(flat.names).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "3D/3dmodel.model",
      "Metadata/thumbnail.png",
    ]);
    const rootText = decode(flat.entries["3D/3dmodel.model"]);
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"]))).toEqual({
      objects: [
        { id: "1", name: null, components: ["3"] },
        { id: "2", name: null, components: ["4"] },
        { id: "3", name: "Gear", components: [] },
        { id: "4", name: "Shaft", components: [] },
      ],
      items: ["1", "2"],
    });
    expect(rootText).not.toMatch(/p:path|requiredextensions/);
    expect([...flat.entries["Metadata/thumbnail.png"]]).toEqual([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    expect(decode(flat.entries["[Content_Types].xml"])).toBe(CONTENT_TYPES);
  });

  it("imports as two parts, Model 1 and Model 2, holding Gear and Shaft", async () => {
    const parts = partsAlone(
      await importModel("assembly.3mf", new Uint8Array(packageOf(productionEntries()))),
    );
    expect(parts.map((part) => part.name)).toEqual(["Model 1", "Model 2"]);
    expect(parts.map((part) => part.stats)).toEqual([GEAR_STATS, SHAFT_STATS]);
  });

  it("finds parts whatever the letter case of p:path", async () => {
    const flat = flatten(productionEntries({ path: "/3d/objects/PARTS.MODEL" }));
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"])).objects[0].components).toEqual([
      "3",
    ]);
    const parts = partsAlone(
      await importModel("a.3mf", zipPackage(productionEntries({ path: "3d/Objects/Parts.Model" }))),
    );
    expect(parts.map((part) => part.stats)).toEqual([GEAR_STATS, SHAFT_STATS]);
  });

  it("keeps a texture relationship of the model relationships and drops the model one", async () => {
    const flat = flatten(
      productionEntries({
        modelRelationships: [
          { target: "/3D/Objects/parts.model" },
          { target: "/3D/Texture/wood.png", type: TEXTURE_TYPE, id: "tex" },
          { target: "/3D/Other.MODEL" },
        ],
      }),
    );
    expect(flat.names).toContain("3D/_rels/3dmodel.model.rels");
    const kept = parseXml(flat.entries["3D/_rels/3dmodel.model.rels"]);
    expect([...kept.querySelectorAll("Relationship")].map((r) => r.getAttribute("Target"))).toEqual(
      ["/3D/Texture/wood.png"],
    );
  });

  it("numbers by archive order when the other part comes first", async () => {
    const entries = productionEntries({ partsFirst: true });
    const flat = flatten(entries);
    expect(flat.names).toEqual([
      "[Content_Types].xml",
      "_rels/.rels",
      "3D/3dmodel.model",
      "Metadata/thumbnail.png",
    ]);
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"]))).toEqual({
      objects: [
        { id: "3", name: null, components: ["1"] },
        { id: "4", name: null, components: ["2"] },
        { id: "1", name: "Gear", components: [] },
        { id: "2", name: "Shaft", components: [] },
      ],
      items: ["3", "4"],
    });
    const parts = partsAlone(await importModel("a.3mf", zipPackage(entries)));
    expect(parts.map((part) => part.stats)).toEqual([GEAR_STATS, SHAFT_STATS]);
  });

  it("resolves a build item's p:path in the part it names", async () => {
    const entries = productionEntries({
      extraItems: [
        'p:path="/3D/Objects/parts.model" objectid="1"',
        'p:path="/x.model" objectid="2"',
      ],
    });
    const flat = flatten(entries);
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"])).items).toEqual(["1", "2", "3", "2"]);
    expect(decode(flat.entries["3D/3dmodel.model"])).not.toMatch(/p:path/);
    const parts = partsAlone(await importModel("a.3mf", zipPackage(entries)));
    expect(parts.map((part) => part.name)).toEqual(["Model 1", "Model 2", "Gear", "Model 4"]);
    expect(parts[2].stats).toEqual(GEAR_STATS);
  });

  it("leaves a reference to a missing part as written", async () => {
    const entries = productionEntries();
    entries[2][1] = modelXml({
      objects: [
        componentObject(7, ['p:path="/3D/Objects/missing.model" objectid="1"']),
        componentObject(8, ['p:path="/3D/Objects/parts.model" objectid="9"']),
      ],
      items: ['objectid="7"'],
    });
    const flat = flatten(entries);
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"])).objects.slice(0, 2)).toEqual([
      { id: "1", name: null, components: ["1"] },
      { id: "2", name: null, components: ["9"] },
    ]);
  });

  it("removes the production path under any prefix", async () => {
    const entries = productionEntries();
    entries[2][1] = modelXml({
      attributes: `xmlns:prod="${PRODUCTION_NS}"`,
      objects: [componentObject(1, ['prod:path="/3D/Objects/parts.model" objectid="1"'])],
      items: ['objectid="1"'],
    });
    const flat = flatten(entries);
    const root = parseXml(flat.entries["3D/3dmodel.model"]);
    const component = root.querySelector("component");
    expect(component.attributes).toHaveLength(1);
    // Only "p:path" names another part, so this component still points into its own part.
    expect(component.getAttribute("objectid")).toBe("1");
  });
});

describe("flattenEntries with a single model part", () => {
  it("returns null when no component names a part", async () => {
    const entries = [
      ["[Content_Types].xml", CONTENT_TYPES],
      ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
      ["3D/3dmodel.model", modelXml({ objects: [meshObject(4, GEAR)], items: ['objectid="4"'] })],
    ];
    expect(flatten(entries)).toBeNull();
  });

  it("returns null when only a build item carries p:path", async () => {
    const entries = [
      ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
      [
        "3D/3dmodel.model",
        modelXml({
          objects: [meshObject(4, GEAR)],
          items: ['p:path="/3D/3dmodel.model" objectid="4"'],
        }),
      ],
    ];
    expect(flatten(entries)).toBeNull();
  });

  it("renumbers and strips p:path when components name the part itself", async () => {
    const root = modelXml({
      attributes: 'requiredextensions="p"',
      objects: [
        meshObject(5, GEAR),
        meshObject(7, SHAFT),
        componentObject(9, ['p:path="/3D/3dmodel.model" objectid="5"', 'objectid="7"']),
      ],
      items: ['objectid="9"'],
    });
    const entries = [
      ["[Content_Types].xml", CONTENT_TYPES],
      ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
      ["3D/3dmodel.model", root],
    ];
    const flat = flatten(entries);
    const rootText = decode(flat.entries["3D/3dmodel.model"]);
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"]))).toEqual({
      objects: [
        { id: "1", name: null, components: [] },
        { id: "2", name: null, components: [] },
        { id: "3", name: null, components: ["1", "2"] },
      ],
      items: ["3"],
    });
    expect(rootText).not.toMatch(/p:path|requiredextensions/);
    const [part] = await importModel("self.3mf", zipPackage(entries));
    expect(part.stats).toEqual({ vertices: 16, faces: 24, boundingBox: SIZE(SHAFT) });
  });
});

describe("flattenEntries with repeated ids in one part", () => {
  it("gives both objects the later number", async () => {
    const entries = productionEntries();
    entries[3][1] = modelXml({
      objects: [meshObject(1, GEAR, "Gear"), meshObject(1, SHAFT, "Shaft")],
    });
    const flat = flatten(entries);
    expect(summary(parseXml(flat.entries["3D/3dmodel.model"]))).toEqual({
      objects: [
        { id: "1", name: null, components: ["4"] },
        { id: "2", name: null, components: ["2"] },
        { id: "4", name: "Gear", components: [] },
        { id: "4", name: "Shaft", components: [] },
      ],
      items: ["1", "2"],
    });
  });
});

describe("flattenEntries gives up on packages it cannot help", () => {
  const parts = productionEntries().filter(([name]) => name.endsWith(".model"));
  const withRels = (rels) => [["_rels/.rels", rels], ...parts];

  it.each([
    ["no package relationships", parts],
    [
      "relationships under another name",
      [["rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])], ...parts],
    ],
    [
      "no 3D-model relationship",
      withRels(relationships([{ target: "/3D/3dmodel.model", type: "http://x/3DModel" }])),
    ],
    ["an empty Target", withRels(relationships([{ target: "" }]))],
    ["a Target naming no part", withRels(relationships([{ target: "/3D/missing.model" }]))],
    ["a relationships file that is not XML", withRels("<<<")],
    [
      "a root part without resources",
      [
        ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
        ["3D/3dmodel.model", '<model xmlns="x"><build/></model>'],
        parts[1],
      ],
    ],
    [
      "a root part that is not XML",
      [
        ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
        ["3D/3dmodel.model", "garbage"],
        parts[1],
      ],
    ],
  ])("%s", async (_, entries) => {
    expect(flatten(entries)).toBeNull();
  });

  it("takes the first relationship whose Type contains 3dmodel", async () => {
    const rels = relationships([
      { target: "/3D/thumb.png", type: "http://x/thumbnail" },
      { target: "/3D/3dmodel.model" },
      { target: "/3D/Objects/parts.model" },
    ]);
    const flat = flatten([["_rels/.rels", rels], ...parts]);
    expect(Object.keys(flat.entries)).toEqual(["_rels/.rels", "3D/3dmodel.model"]);
  });
});
