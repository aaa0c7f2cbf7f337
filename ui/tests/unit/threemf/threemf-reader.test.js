// @vitest-environment jsdom
import * as zip from "fflate";
import { describe, expect, it } from "vitest";
import { errorFromRecord, errorRecord } from "../../../viewer/workers/error-record.js";
import { readThreeMf } from "../../../viewer/formats/threemf/package-reader.js";
import { unpackThreeMf, unpackedBuffers } from "../../../viewer/formats/threemf/unpack.js";
import { scanMeshLists } from "../../../viewer/formats/threemf/vertex-scan.js";
import { readWithThreeParser, threeMfOutcome } from "../../shared/threemf-differential.js";
import { text } from "../../../../testkit/models/models.js";
import { threeMfCatalogue } from "../../../../testkit/models/threemf-catalogue.js";
import {
  doublingModel,
  entityModel,
  heavyMeshModel,
  inflatingPackage,
  manyItemsModel,
  singlePartPackage,
} from "../../../../testkit/models/threemf-bombs.js";
import { modelXml, meshObject } from "../../../../testkit/models/threemf.js";

const MB = 1024 * 1024;

const cases = [
  ...threeMfCatalogue(),
  ["a doubling build", singlePartPackage(doublingModel(12))],
  ["a doubling bomb", singlePartPackage(doublingModel(40))],
  ["a billion laughs", singlePartPackage(entityModel())],
  ["too many items", singlePartPackage(manyItemsModel(100_000))],
  ["too many triangles", singlePartPackage(heavyMeshModel(10_000, 5_001))],
  ["a package that inflates a thousandfold", inflatingPackage(2 * MB)],
];

// Structured cloning gives Node's typed arrays; the page's, under jsdom, are of another realm.
function inPageRealm(value) {
  if (ArrayBuffer.isView(value)) return new globalThis[value.constructor.name](value.buffer);
  if (value === null || typeof value !== "object") return value;
  const copy = Array.isArray(value) ? [] : {};
  for (const key of Object.keys(value)) copy[key] = inPageRealm(value[key]);
  return copy;
}

// The parse worker's half of the reading, here: the package scanned, and what it hands over, or
// its failure, crossing as the worker's message does.
async function unpackAsTheWorker(buffer) {
  let unpacked;
  try {
    unpacked = await unpackThreeMf(structuredClone(buffer), zip, { scan: true });
  } catch (error) {
    throw errorFromRecord(structuredClone(errorRecord(error)));
  }
  return inPageRealm(structuredClone(unpacked, { transfer: unpackedBuffers(unpacked) }));
}

describe("the reader gives what three.js's 3MF parser gave", () => {
  it.each(cases)(
    "%s",
    async (_label, bytes) => {
      const theirs = await threeMfOutcome(bytes, readWithThreeParser);
      expect(await threeMfOutcome(bytes, readThreeMf)).toEqual(theirs);
      // The same with the unzip and the mesh scans made in the parse worker.
      expect(await threeMfOutcome(bytes, readThreeMf, unpackAsTheWorker)).toEqual(theirs);
    },
    60_000,
  );

  it("compares shown models as well as failures", async () => {
    const outcomes = await Promise.all(
      cases.map(([, bytes]) => threeMfOutcome(bytes, readThreeMf)),
    );
    const shown = outcomes.filter((outcome) => outcome.parts?.length > 0);
    expect(shown.length).toBeGreaterThan(40);
    expect(outcomes.length - shown.length).toBeGreaterThan(15);
  }, 60_000);
});

describe("scanning mesh lists", () => {
  const lists = (objects) => scanMeshLists(text(modelXml({ objects })));

  it("takes plain lists and leaves the rest of the document as written", () => {
    const scan = lists([meshObject(1, [1, 2, 3], "Box")]);
    expect(scan.vertexLists).toHaveLength(1);
    expect(Array.from(scan.vertexLists[0].subarray(0, 6))).toEqual([0, 0, 0, 1, 0, 0]);
    expect(scan.triangleLists[0].count).toBe(12);
    expect(scan.triangleLists[0].corners).toBeNull();
    expect(scan.text).toContain(
      '<object id="1" type="model" name="Box"><mesh><vertices></vertices>',
    );
    expect(scan.text).not.toContain("<vertex ");
  });

  it.each([
    ["a comment", "<!-- c -->"],
    ["an entity", '<vertex x="&#49;" y="0" z="0"/>'],
    ["an element with an end tag", '<vertex x="1" y="0" z="0"></vertex>'],
    ["a repeated attribute", '<vertex x="1" x="1" y="0" z="0"/>'],
    ["an unbound prefix", '<vertex q:x="1" x="1" y="0" z="0"/>'],
  ])("gives up a part whose vertex list holds %s", (_label, vertex) => {
    const object = `<object id="1" type="model"><mesh><vertices>${vertex}</vertices></mesh></object>`;
    expect(lists([object])).toBeNull();
  });

  it("reads every coordinate as parseFloat does, rounded to single precision", () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const values = [];
    for (let i = 0; i < 30000; i++) {
      const digits = String(Math.floor(random() * 10 ** (1 + Math.floor(random() * 17))));
      const point = Math.floor(random() * (digits.length + 1));
      const exponent = random() < 0.3 ? `e${Math.floor(random() * 90) - 45}` : "";
      const sign = random() < 0.4 ? "-" : "";
      values.push(`${sign}${digits.slice(0, point)}.${digits.slice(point)}${exponent}`);
    }
    const vertices = [];
    for (let i = 0; i < values.length; i += 3) {
      vertices.push(`<vertex x="${values[i]}" y="${values[i + 1]}" z="${values[i + 2]}"/>`);
    }
    const object = `<object id="1" type="model"><mesh><vertices>${vertices.join("")}</vertices></mesh></object>`;
    const read = Array.from(lists([object]).vertexLists[0]);
    expect(read).toEqual(values.map((value) => Math.fround(parseFloat(value))));
  });
});
