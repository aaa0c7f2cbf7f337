// The import of the simple formats and 3MF on the page and in the parse worker, side by side,
// within reach of page.evaluate: each file is imported both ways and summed up in full, so that a
// test can compare every number the two ways made.
import { disposeParts, importModel } from "../../../viewer/formats/import.js";
import { createOffPageParser, startParseWorker } from "../../../viewer/workers/off-page-parse.js";
import {
  BOX_QUADS,
  asciiPly,
  asciiStl,
  binaryPly,
  binaryStl,
  boxCorners,
  boxObj,
  boxTriangles,
  noise,
  text,
} from "../../../../testkit/models/models.js";
import { boxesThreeMf, meshObject, modelXml } from "../../../../testkit/models/threemf.js";
import { onePart } from "../../../../testkit/models/threemf-tetra.js";

// A binary STL whose header asks for colours (the "COLOR=" form) and whose triangles carry them.
function colouredStl() {
  const bytes = binaryStl(boxTriangles([1, 2, 3]), { header: "COLOR=\xff\x80\x40\xc0" });
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < 12; i++) view.setUint16(84 + i * 50 + 48, (i * 2731) & 0x7fff, true);
  return bytes;
}

// A waved sheet of `cells` x `cells` squares as a binary STL.
function sheetStl(cells) {
  const triangles = [];
  const at = (i, j) => [i * 0.5, j * 0.25, Math.sin(i * 0.3) * Math.cos(j * 0.2)];
  for (let i = 0; i < cells; i++) {
    for (let j = 0; j < cells; j++) {
      triangles.push([at(i, j), at(i + 1, j), at(i + 1, j + 1)]);
      triangles.push([at(i, j), at(i + 1, j + 1), at(i, j + 1)]);
    }
  }
  return binaryStl(triangles);
}

function gridObj(cells) {
  const lines = ["# grid"];
  for (let j = 0; j <= cells; j++) {
    for (let i = 0; i <= cells; i++) lines.push(`v ${i * 1.1} ${j * -0.9} ${Math.sin(i * j) * 3}`);
  }
  const w = cells + 1;
  for (let j = 0; j < cells; j++) {
    for (let i = 0; i < cells; i++) {
      const a = j * w + i + 1;
      lines.push(`f ${a} ${a + 1} ${a + w + 1} ${a + w}`);
    }
  }
  return lines.join("\n");
}

// A package of `count` objects of `copies` boxes each, one build item per object.
const boxesPackage = (count, copies) =>
  boxesThreeMf(
    Array.from({ length: count }, (_, i) => ({ name: `Box ${i}`, size: [1, 2, i + 1], copies })),
  );

// A package of one model part holding these objects and build items.
const threeMfOf = (objects, items = ['objectid="1"']) => onePart(modelXml({ objects, items }));

const corners = boxCorners([2, 1, 0.5]);
const quadsAsTriangles = BOX_QUADS.flatMap(([a, b, c, d]) => [
  [a, b, c],
  [a, c, d],
]);

// name -> bytes: every way each simple format is read, and files each way refuses.
const FILES = {
  "binary.stl": () => binaryStl(boxTriangles([1, 2, 3], [5, -1, 0])),
  "coloured.stl": colouredStl,
  "ascii.stl": () => asciiStl(boxTriangles([3, 1, 1])),
  "two-solids.stl": () =>
    text(
      new TextDecoder().decode(asciiStl(boxTriangles())) +
        new TextDecoder().decode(asciiStl(boxTriangles([1, 1, 1], [4, 0, 0]))),
    ),
  "sheet.stl": () => sheetStl(40),
  "nan.stl": () =>
    binaryStl([
      [
        [0, 0, 0],
        [NaN, 1, 0],
        [0, 1, 0],
      ],
    ]),
  "truncated.stl": () => binaryStl(boxTriangles()).slice(0, 300),
  "empty.stl": () => new Uint8Array(0),
  "noise.stl": () => noise(4096, 7),
  "ascii.ply": () => asciiPly(corners, quadsAsTriangles),
  "quads.ply": () => asciiPly(corners, BOX_QUADS),
  "vertex-colours.ply": () =>
    asciiPly(corners, quadsAsTriangles, {
      vertexColors: corners.map((_, i) => [i * 30, 255 - i * 30, 7]),
    }),
  "face-colours.ply": () =>
    asciiPly(corners, quadsAsTriangles, {
      faceColors: quadsAsTriangles.map((_, i) => [i * 20, 3, 250 - i * 20]),
    }),
  "binary.ply": () => binaryPly(corners, quadsAsTriangles),
  "big-endian.ply": () => binaryPly(corners, BOX_QUADS, { format: "binary_big_endian" }),
  "points.ply": () => asciiPly(corners, []),
  "cloud.ply": () =>
    binaryPly(corners, null, { vertexColors: corners.map((_, i) => [i * 30, 255 - i * 30, 7]) }),
  "missing-vertex.ply": () => asciiPly(corners, [[0, 1, 99]]),
  "header-only.ply": () => text("ply\nformat ascii 1.0\nend_header\n"),
  "noise.ply": () => noise(4096, 11),
  "box.obj": () => text(boxObj()),
  "grid.obj": () => text(gridObj(30)),
  "named.obj": () => text(boxObj({ name: "lid" })),
  "normals.obj": () => text(boxObj({ normals: true })),
  "missing-vertex.obj": () => text("v 0 0 0\nv 1 0 0\nf 1 2 9\n"),
  "not-a-number.obj": () => text("v 0 0 0\nv 1 0 abc\nv 0 1 0\nf 1 2 3\n"),
  "empty.obj": () => new Uint8Array(0),
  "cloud.obj": () => text(corners.map((corner) => `v ${corner.join(" ")}`).join("\n")),
  "noise.obj": () => noise(4096, 13),
  "boxes.3mf": () => boxesPackage(3, 4),
  "not-a-zip.3mf": () => new Uint8Array([0x50, 0x4b, 3, 4, 9, 9, 9]),
  "cut-zip.3mf": () => boxesPackage(2, 2).slice(0, 200),
  // A triangle tag cut short, which neither the scan nor the XML parser reads.
  "cut-mesh.3mf": () =>
    threeMfOf([
      '<object id="1" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/></vertices>' +
        '<triangles><triangle v1="0" v2="1" v3=</triangles></mesh></object>',
    ]),
  // An index that is no number, which the scan leaves to the XML parser.
  "odd-index.3mf": () => threeMfOf([meshObject(1, [1, 1, 1]).replace('v1="0"', 'v1="zero"')]),
  "doctype.3mf": () =>
    onePart(`<?xml version="1.0"?><!DOCTYPE model [<!ENTITY a "b">]><model></model>`),
  "many-items.3mf": () =>
    threeMfOf(
      [meshObject(1, [1, 1, 1])],
      Array.from({ length: 10_001 }, () => 'objectid="1"'),
    ),
};

// Every byte of an array, as a digest (FNV-1a), and its first values to read in a failure.
function bits(array) {
  const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return { length: bytes.length, hash, first: [...array.slice(0, 9)].map(String) };
}

function arraySummary(attribute) {
  return {
    type: attribute.array.constructor.name,
    itemSize: attribute.itemSize,
    normalized: attribute.normalized,
    bits: bits(attribute.array),
  };
}

// Everything the screen and the view read of a geometry. The bounds are worked out here where the
// import left them to the first frame, which the worker does ahead.
function geometrySummary(geometry) {
  if (geometry.boundingBox === null) geometry.computeBoundingBox();
  const box = geometry.boundingBox;
  const finite = [...box.min.toArray(), ...box.max.toArray()].every(Number.isFinite);
  if (finite && geometry.boundingSphere === null) geometry.computeBoundingSphere();
  return {
    name: geometry.name,
    attributes: Object.fromEntries(
      Object.entries(geometry.attributes).map(([name, value]) => [name, arraySummary(value)]),
    ),
    index: geometry.index && arraySummary(geometry.index),
    morphAttributes: Object.keys(geometry.morphAttributes),
    groups: geometry.groups,
    drawRange: geometry.drawRange,
    userData: geometry.userData,
    hasColors: geometry.hasColors,
    alpha: geometry.alpha,
    box: [...box.min.toArray(), ...box.max.toArray()],
    sphere: geometry.boundingSphere && [
      ...geometry.boundingSphere.center.toArray(),
      geometry.boundingSphere.radius,
    ],
  };
}

function nodeSummary(node) {
  return {
    type: node.type,
    name: node.name,
    materialLibraries: node.materialLibraries,
    material: node.material && {
      type: node.material.type,
      color: node.material.color?.getHex(),
      vertexColors: node.material.vertexColors,
      side: node.material.side,
    },
    geometry: node.geometry && geometrySummary(node.geometry),
    children: node.children.map(nodeSummary),
  };
}

async function outcomeOf(name, bytes, options) {
  try {
    const parts = await importModel(name, bytes, options);
    const summary = parts.map((part) => ({
      name: part.name,
      stats: part.stats,
      object: nodeSummary(part.object),
    }));
    disposeParts(parts);
    return { parts: summary };
  } catch (error) {
    return { error: { kind: error?.constructor?.name, name: error?.name, text: `${error}` } };
  }
}

// The import of `name` on the page and through a worker (every size goes to the worker here).
// `handedOver` says whether the worker took the file's buffer, which a page parse never does.
// One worker takes every file in turn, as in the program.
const sharedParser = createOffPageParser({ fromBytes: 0 });

async function bothWays(name) {
  const onPage = await outcomeOf(name, FILES[name]());
  const bytes = FILES[name]();
  const shares = [];
  const inWorker = await outcomeOf(name, bytes, {
    offPage: sharedParser,
    onProgress: (share) => shares.push(share),
  });
  return { onPage, inWorker, handedOver: bytes.buffer.byteLength === 0, shares };
}

// Big files of each kind of work the worker does.
const BIG = { stl: () => sheetStl(300), "3mf": () => boxesPackage(40, 100) };

// Imports a big file through a worker and aborts it: before it starts, while the worker starts,
// as soon as the worker has the file, or when the worker reports that it has parsed the file.
async function abortedInWorker(when, extension) {
  const controller = new AbortController();
  const reason = new Error("newer file");
  const createWorker = () => {
    const worker = startParseWorker();
    const post = worker.postMessage.bind(worker);
    worker.postMessage = (...message) => {
      post(...message);
      if (when === "sent") controller.abort(reason);
    };
    return worker;
  };
  const offPage = createOffPageParser({ createWorker, fromBytes: 0 });
  if (when === "before") controller.abort(reason);
  const importing = importModel(`big.${extension}`, BIG[extension](), {
    offPage,
    signal: controller.signal,
    onProgress: () => when === "parsing" && controller.abort(reason),
  });
  if (when === "starting") controller.abort(reason);
  const outcome = await importing.then(
    (parts) => ({ parts: parts.length }),
    (error) => ({ error: error === reason ? "the signal's reason" : `${error}` }),
  );
  // The parser takes the next file as if nothing happened.
  const next = await outcomeOf("binary.stl", FILES["binary.stl"](), { offPage });
  offPage.dispose();
  return { outcome, next: next.parts?.[0]?.stats ?? next.error };
}

// A worker that cannot start: the file is parsed on the page and its buffer stays with the caller.
async function withoutWorker(how) {
  const createWorker = {
    throws: () => {
      throw new Error("refused");
    },
    // The content policy allows workers of the page's own origin only.
    refused: () => new Worker("data:text/javascript,postMessage({ready:true})", { type: "module" }),
  }[how];
  const bytes = FILES["binary.stl"]();
  const offPage = createOffPageParser({ createWorker, fromBytes: 0 });
  const outcome = await outcomeOf("binary.stl", bytes, { offPage });
  const again = await outcomeOf("binary.stl", FILES["binary.stl"](), { offPage });
  return {
    same:
      JSON.stringify(outcome) ===
      JSON.stringify(await outcomeOf("binary.stl", FILES["binary.stl"]())),
    again: JSON.stringify(again) === JSON.stringify(outcome),
    kept: bytes.buffer.byteLength > 0,
  };
}

window.testbed = { files: Object.keys(FILES), bothWays, abortedInWorker, withoutWorker };
window.testbedReady = true;
