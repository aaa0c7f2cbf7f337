// @vitest-environment jsdom
// Hostile 3MF packages are refused with a message that names the limit, before they can take the
// page's memory; honest packages still open.
import { describe, expect, it } from "vitest";
import * as fflate from "fflate";
import { ThreeMFLoader } from "three/examples/jsm/loaders/3MFLoader.js";
import { importModel } from "../../../viewer/formats/import.js";
import { formatSize } from "../../../format.js";
import { MAX_BUILD_ITEMS, UNZIP_FLOOR_BYTES, isModelRefusal } from "../../../viewer/limits.js";
import { countBuild } from "../../../viewer/formats/threemf/build-limits.js";
import {
  doublingModel,
  entityModel,
  heavyMeshModel,
  inflatingPackage,
  manyItemsModel,
  setDeclaredSize,
  singlePartPackage,
} from "../../../../testkit/models/threemf-bombs.js";
import {
  CONTENT_TYPES,
  componentObject,
  meshObject,
  modelXml,
  relationships,
  zipPackage,
  partsAlone,
} from "../../../../testkit/models/threemf.js";

const MB = 1024 * 1024;

async function outcomeOf(bytes, fileName = "bomb.3mf") {
  return importModel(fileName, bytes).then(
    (parts) => ({ parts }),
    (error) => ({ error }),
  );
}

async function refusalOf(bytes) {
  const { parts, error } = await outcomeOf(bytes);
  expect(parts).toBeUndefined();
  expect(isModelRefusal(error)).toBe(true);
  return error.message;
}

describe("3MF packages refused before parsing", () => {
  it.each([
    ["the model part", "3D/3dmodel.model"],
    ["the package relationships", "_rels/.rels"],
    ["the content types", "[Content_Types].xml"],
  ])("a DOCTYPE in %s", async (_, where) => {
    const contents = {
      "[Content_Types].xml": CONTENT_TYPES,
      "_rels/.rels": relationships([{ target: "/3D/3dmodel.model" }]),
      "3D/3dmodel.model": modelXml({
        objects: [meshObject(1, [1, 1, 1])],
        items: ['objectid="1"'],
      }),
    };
    contents[where] = contents[where].replace(
      /(<\?xml[^>]*\?>)/,
      '$1<!DOCTYPE x [<!ENTITY a "b">]>',
    );
    expect(contents[where]).toContain("<!DOCTYPE");
    const message = await refusalOf(zipPackage(Object.entries(contents)));
    expect(message).toBe(
      "The 3MF package holds a document type declaration (DOCTYPE), which 3MF files may not " +
        "contain, so it cannot be shown.",
    );
  });

  it("entities nesting a billion laughs in an object name", async () => {
    const message = await refusalOf(singlePartPackage(entityModel()));
    expect(message).toMatch(/^The 3MF package holds a document type declaration \(DOCTYPE\)/);
  });

  it("a doctype written in lower case", async () => {
    const model = modelXml({ objects: [meshObject(1, [1, 1, 1])], items: ['objectid="1"'] });
    const message = await refusalOf(
      singlePartPackage(model.replace("<model", "<!doctype model><model")),
    );
    expect(message).toMatch(/DOCTYPE/);
  });

  it("an entry that inflates past the budget, or past the size it declares", async () => {
    const honest = inflatingPackage(20 * MB);
    const lying = honest.slice();
    setDeclaredSize(lying, "3D/3dmodel.model", 100);
    expect(honest.length).toBeLessThan(UNZIP_FLOOR_BYTES / 200);
    expect(await refusalOf(honest)).toBe(
      "The 3MF package unpacks to more than 16.0 MB, the most this viewer unpacks from a file of " +
        `${formatSize(honest.length)}, so it cannot be shown.`,
    );
    expect(await refusalOf(lying)).toBe(
      "The 3MF package holds an entry that unpacks to more than the size it declares, so it " +
        "cannot be shown.",
    );
  }, 30_000);

  it("objects that hold the next one twice over 40 levels", async () => {
    const message = await refusalOf(singlePartPackage(doublingModel(40)));
    // Building object 1 copies 2^40 - 2 objects below it; the build item copies them again.
    expect(message).toMatch(
      /^The 3MF package places [\d,]+ copies of its objects, more than the 100,000 /,
    );
    const copies = Number(/places ([\d,]+) copies/.exec(message)[1].replaceAll(",", ""));
    expect(copies).toBeGreaterThan(2 ** 40);
  }, 30_000);

  it("a build listing one small object 100,000 times", async () => {
    expect(await refusalOf(singlePartPackage(manyItemsModel(100_000)))).toBe(
      "The 3MF build lists 100,000 items, more than the 10,000 this viewer shows, so it cannot be " +
        "shown.",
    );
  }, 30_000);

  it("a build whose items together hold more than 50 million triangles", async () => {
    expect(await refusalOf(singlePartPackage(heavyMeshModel(10_000, 5_001)))).toBe(
      "The 3MF build holds 50,010,000 triangles, more than the 50,000,000 this viewer shows, so " +
        "it cannot be shown.",
    );
  }, 30_000);

  it("the same bombs spread over two model parts, which the flattening joins", async () => {
    const levels = 30;
    const objects = [];
    for (let id = 1; id < levels; id++) {
      objects.push(
        componentObject(id, [
          `p:path="/3D/parts.model" objectid="${id + 1}"`,
          `p:path="/3D/parts.model" objectid="${id + 1}"`,
        ]),
      );
    }
    const parts = modelXml({ objects: [...objects, meshObject(levels, [1, 1, 1])] });
    const root = modelXml({
      objects: [componentObject(1, ['p:path="/3D/parts.model" objectid="1"'])],
      items: ['objectid="1"'],
    });
    const bytes = zipPackage([
      ["[Content_Types].xml", CONTENT_TYPES],
      ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
      ["3D/3dmodel.model", root],
      ["3D/parts.model", parts],
    ]);
    expect(await refusalOf(bytes)).toMatch(/^The 3MF package places [\d,]+ copies of its objects/);
  });
});

describe("3MF packages within the limits", () => {
  it.each([
    ["items at the limit", manyItemsModel(MAX_BUILD_ITEMS), MAX_BUILD_ITEMS],
    ["a doubling build of 12 levels", doublingModel(12), 1],
  ])(
    "%s still open",
    async (_, model, partCount) => {
      const { parts, error } = await outcomeOf(singlePartPackage(model));
      expect(error).toBeUndefined();
      expect(partsAlone(parts)).toHaveLength(partCount);
    },
    30_000,
  );

  it("a cycle of components keeps the parser's own failure", async () => {
    const model = modelXml({
      objects: [componentObject(1, ['objectid="2"']), componentObject(2, ['objectid="1"'])],
      items: ['objectid="1"'],
    });
    const bytes = singlePartPackage(model);
    let parserError;
    try {
      new ThreeMFLoader().parse(bytes.buffer);
    } catch (error) {
      parserError = error;
    }
    expect(parserError).toBeDefined();
    const { error } = await outcomeOf(bytes);
    expect(isModelRefusal(error)).toBe(false);
    expect(error.message).toBe(parserError.message);
  });
});

describe("countBuild", () => {
  const packageEntries = (model) => fflate.unzipSync(singlePartPackage(model));

  it.each([
    [
      "a thumbnail relationship before the model's",
      ["/Metadata/thumbnail.png", "/3D/3dmodel.model"],
      1,
    ],
    ["a relationship to a part that is not there", ["/3D/other.model"], 0],
    ["no relationship to a model", ["/Metadata/thumbnail.png"], 0],
  ])("takes the build of the root part that the relationships name: %s", (_, targets, items) => {
    const model = modelXml({ objects: [meshObject(1, [1, 1, 1])], items: ['objectid="1"'] });
    const entries = fflate.unzipSync(
      zipPackage([
        ["_rels/.rels", relationships(targets.map((target) => ({ target })))],
        ["3D/3dmodel.model", model],
      ]),
    );
    expect(countBuild(entries).items).toBe(items);
  });

  it.each([
    [
      "one box placed twice",
      modelXml({ objects: [meshObject(1, [1, 1, 1])], items: ['objectid="1"', 'objectid="1"'] }),
      // the box once, then one copy per item
      { items: 2, copies: 3, triangles: 24 },
    ],
    [
      "an assembly of two boxes, one of them twice",
      modelXml({
        objects: [
          meshObject(1, [1, 1, 1]),
          meshObject(2, [1, 1, 1]),
          componentObject(3, ['objectid="1"', 'objectid="2"', 'objectid="2"']),
        ],
        items: ['objectid="3"'],
      }),
      // boxes 1 and 2, the assembly with its three copies, then the item's copy of all four
      { items: 1, copies: 2 + 4 + 4, triangles: 36 },
    ],
    [
      "an item naming no object",
      modelXml({ objects: [meshObject(1, [1, 1, 1])], items: ['objectid="9"'] }),
      { items: 1, copies: 1, triangles: 0 },
    ],
    [
      "a component naming its own object",
      modelXml({ objects: [componentObject(1, ['objectid="1"'])], items: ['objectid="1"'] }),
      { items: 1, copies: 2, triangles: 0 },
    ],
    [
      "ids written with character references",
      modelXml({
        objects: [
          meshObject(1, [1, 1, 1]),
          componentObject(2, ['objectid="&#49;"', "objectid='&#x31;'"]),
        ],
        items: ['objectid="&#50;"'],
      }),
      { items: 1, copies: 1 + 3 + 3, triangles: 24 },
    ],
  ])("%s", (_, model, expected) => {
    expect(countBuild(packageEntries(model))).toEqual(expected);
  });

  it("ignores objects and items inside comments and CDATA", () => {
    const hidden =
      '<!-- <item objectid="1"/> --><![CDATA[<item objectid="1"/>]]>' +
      '<!-- <object id="2"><mesh><triangles><triangle/></triangles></mesh></object> -->';
    const model = modelXml({
      objects: [meshObject(1, [1, 1, 1]), hidden],
      items: ['objectid="1"'],
    }).replace("</build>", `${hidden}</build>`);
    expect(countBuild(packageEntries(model))).toEqual({ items: 1, copies: 2, triangles: 12 });
  });

  it.each([
    [
      "a box placed twice",
      modelXml({ objects: [meshObject(1, [1, 1, 1])], items: ['objectid="1"', 'objectid="1"'] }),
    ],
    [
      "an assembly of nested components",
      modelXml({
        objects: [
          meshObject(1, [1, 1, 1]),
          componentObject(2, ['objectid="1"', 'objectid="1"']),
          componentObject(3, ['objectid="2"', 'objectid="1"', 'objectid="2"']),
        ],
        items: ['objectid="3"', 'objectid="2"'],
      }),
    ],
  ])("counts the items and triangles that the import of %s shows", async (_, model) => {
    const parts = partsAlone(await importModel("model.3mf", singlePartPackage(model)));
    const faces = parts.reduce((sum, part) => sum + part.stats.faces, 0);
    const tally = countBuild(packageEntries(model));
    expect([tally.items, tally.triangles]).toEqual([parts.length, faces]);
  });
});
