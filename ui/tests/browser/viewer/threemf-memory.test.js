// What a 3MF load leaves behind once another file has replaced it: no XML document keeps its
// nodes (WebKit would hold them until a rare full collection), and nothing of the replaced
// model stays reachable.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";
import { paintedBambuBox, twoPlateProject } from "../../../../testkit/models/slicer-projects.js";
import { toBase64 } from "../../../../testkit/models/models.js";
import { cube, openViewer, threeBoxes, viewerHelpers } from "../viewer-page.js";

let page;
let pageErrors;
const { load } = viewerHelpers(() => page);

// A plain package, and slicer projects whose objects sit in other model parts (rewritten into one
// part before parsing) and carry colours, paint and plates read from further XML entries.
const PACKAGES = [
  ["a plain package", "three boxes.3mf", threeBoxes],
  ["a slicer project on two plates", "plates.3mf", twoPlateProject()],
  ["a painted slicer project", "painted.3mf", paintedBambuBox()],
];

describe("a replaced 3MF model", () => {
  test.for(PACKAGES)(
    "%s leaves no XML document holding nodes",
    async ([, fileName, bytes], { openTestPage }) => {
      ({ page, pageErrors } = await openViewer(openTestPage));
      // Every document any parser makes is noted here, whoever makes it.
      await page.evaluate(() => {
        const parse = DOMParser.prototype.parseFromString;
        window.parsedDocuments = [];
        DOMParser.prototype.parseFromString = function (...args) {
          const document = parse.apply(this, args);
          window.parsedDocuments.push(document);
          return document;
        };
      });
      const entries = await load(fileName, bytes);
      expect(entries.error).toBeUndefined();
      const documents = await page.evaluate(() =>
        window.parsedDocuments.map((document) => document.childNodes.length),
      );
      expect(documents.length).toBeGreaterThan(0);
      expect(documents).toEqual(documents.map(() => 0));
      expect(pageErrors).toEqual([]);
    },
  );

  test("nothing of a model is reachable after twenty loads of others", async ({ openTestPage }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    const files = PACKAGES.map(([, fileName, bytes]) => ({ fileName, data: toBase64(bytes) }));
    await page.evaluate(async (list) => {
      const { viewer, testbed } = window;
      window.replacedModels = [];
      for (let round = 0; round < 20; round++) {
        const { fileName, data } = list[round % list.length];
        await viewer.loadModel(fileName, testbed.fromBase64(data));
        if (round === 0) {
          // Weak references only: what the page still reaches of these after the loads is kept.
          const held = [];
          for (const part of viewer.parts) {
            part.object.traverse((node) => {
              held.push(new WeakRef(node));
              if (node.geometry) held.push(new WeakRef(node.geometry));
              if (node.material) held.push(new WeakRef(node.material));
            });
          }
          window.replacedModels = held;
        }
      }
    }, files);
    await load("cube.stl", cube);
    const session = await page.context().newCDPSession(page);
    await session.send("HeapProfiler.collectGarbage");
    const counts = await page.evaluate(() => ({
      watched: window.replacedModels.length,
      alive: window.replacedModels.filter((ref) => ref.deref() !== undefined).length,
    }));
    expect(counts.watched).toBeGreaterThanOrEqual(9);
    expect(counts.alive).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
