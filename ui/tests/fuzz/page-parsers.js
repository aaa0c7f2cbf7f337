// The page's parsers of outside bytes as property-test targets: each target takes a file's bytes
// and either returns what it made or throws; the property holds that it returns, or throws one of
// our own refusals (a plain Error with a message, which the screen shows as it is), and never a
// fault of the code (a TypeError, a RangeError, a stack overflow), within a bound of time and of
// the memory of what it returns. Inputs are our own fixtures, mutated.
import fc from "fast-check";
import { PLYLoader } from "three/examples/jsm/loaders/PLYLoader.js";
import { STLLoader } from "three/examples/jsm/loaders/STLLoader.js";
import * as fflate from "fflate";
import { checkBinaryFbx } from "../../viewer/formats/fbx/fbx-check.js";
import { offGeometry } from "../../viewer/formats/off/off-geometry.js";
import { plyGeometry } from "../../viewer/formats/ply/ply-geometry.js";
import { stlGeometry } from "../../viewer/formats/stl/stl-geometry.js";
import { scanSimpleObj } from "../../viewer/formats/obj/obj-scanner.js";
import { scanMeshLists } from "../../viewer/formats/threemf/vertex-scan.js";
import { countBuild } from "../../viewer/formats/threemf/build-limits.js";
import { measureXml } from "../../viewer/formats/threemf/xml-limits.js";
import { unpackThreeMf } from "../../viewer/formats/threemf/unpack.js";
import { isModelRefusal } from "../../viewer/limits.js";
import {
  asciiPly,
  asciiStl,
  binaryPly,
  boxCorners,
  boxObj,
  boxStl,
  boxTriangles,
  text,
} from "../../../testkit/models/models.js";
import { boxesThreeMf, meshObject, modelXml } from "../../../testkit/models/threemf.js";
import { offBox } from "../../../testkit/models/mesh-formats.js";
import { binaryFbxBox } from "../../../testkit/models/fbx-binary.js";
import { twoPlateProject } from "../../../testkit/models/slicer-projects.js";

// What one input may cost: the time of one call, and the bytes of the typed arrays it returns
// against the input's size (a mesh of n bytes of text or binary becomes at most a few times
// that in floats; the floor admits the small fixed costs of tiny inputs).
export const TIME_BOUND_MS = 1000;
const RESULT_BYTES_PER_INPUT_BYTE = 64;
const RESULT_FLOOR_BYTES = 16 * 1024 * 1024;

const boxFaces = [
  [0, 2, 3],
  [0, 3, 1],
  [4, 5, 7],
  [4, 7, 6],
];
const modelPart = (objects) =>
  text(modelXml({ objects, items: objects.map((_, i) => `objectid="${i + 1}"`) }));

// name → { fixtures: () => [Uint8Array], run: (bytes) => result (or a promise of one) }.
export const TARGETS = {
  stl: {
    fixtures: () => [boxStl([1, 2, 3]), asciiStl(boxTriangles([1, 2, 3]))],
    run: (bytes) => stlGeometry(ownBuffer(bytes), STLLoader),
  },
  obj: {
    fixtures: () => [
      text(boxObj()),
      text(boxObj({ normals: true, name: "box" })),
      text(
        boxCorners()
          .map((corner) => `v ${corner.join(" ")}`)
          .join("\n"),
      ),
    ],
    run: (bytes) => scanSimpleObj(bytes),
  },
  ply: {
    fixtures: () => [
      asciiPly(boxCorners(), boxFaces),
      asciiPly(boxCorners(), boxFaces, { vertexColors: boxCorners().map(() => [1, 2, 3]) }),
      binaryPly(boxCorners(), boxFaces),
      binaryPly(boxCorners(), boxFaces, { format: "binary_big_endian" }),
      asciiPly(boxCorners(), null),
      binaryPly(boxCorners(), null, { vertexColors: boxCorners().map(() => [1, 2, 3]) }),
    ],
    run: (bytes) => plyGeometry(ownBuffer(bytes), PLYLoader),
  },
  off: {
    fixtures: () => [
      offBox(),
      text("COFF 3 1 0\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 1 0.5\n3 0 1 2\n"),
      text("CNOFF\n3 1 0\n0 0 0 0 0 1 0 1 1\n1 0 0 0 0 1 0 1 1\n0 1 0 0 0 1 0 1 1\n3 0 1 2\n"),
      text("STOFF\n# points with texture coordinates\n3 0 0\n0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n"),
      text("OFF\n5 3 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0.5 2 0\n5 0 1 2 4 3 1 0 0\n2 0 1\n1 2\n"),
    ],
    run: (bytes) => offGeometry(ownBuffer(bytes)),
  },
  fbx: {
    fixtures: () => [
      binaryFbxBox(),
      binaryFbxBox({ compress: true }),
      binaryFbxBox({ version: 7500, compress: true }),
    ],
    run: (bytes) => checkBinaryFbx(ownBuffer(bytes), fflate),
  },
  "3mf-scan": {
    fixtures: () => [
      modelPart([meshObject(1, [1, 2, 3])]),
      modelPart([meshObject(1, [1, 1, 1], "a"), meshObject(2, [2, 2, 2], "b")]),
    ],
    run: (bytes) => ({
      lists: scanMeshLists(bytes),
      shape: measureXml(bytes),
      build: countBuild({ "3D/3dmodel.model": bytes }),
    }),
  },
  "3mf-unzip": {
    fixtures: () => [
      boxesThreeMf([{ name: "box", size: [1, 2, 3] }]),
      twoPlateProject(),
      storedZip({ "3D/3dmodel.model": modelPart([meshObject(1, [1, 2, 3])]) }),
    ],
    run: (bytes) => unpackThreeMf(ownBuffer(bytes), fflate, { scan: true }),
  },
};

function ownBuffer(bytes) {
  return bytes.slice().buffer;
}

// A zip whose entries are stored, so that mutations reach their XML.
function storedZip(entries) {
  return fflate.zipSync(
    {
      "[Content_Types].xml": text("<Types/>"),
      "_rels/.rels": text(
        '<Relationships><Relationship Target="/3D/3dmodel.model" Id="r" ' +
          'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>',
      ),
      ...entries,
    },
    { level: 0 },
  );
}

// Values that parsers trip on: limits of integer sizes, digits and signs of numbers, and the
// characters that end tokens, lines and tags.
const INTERESTING_BYTES = [0, 0xff, 0x7f, 0x80, 0x20, 0x0a, 0x0d, 0x2d, 0x2e, 0x65, 0x30, 0x39];
const INTERESTING_WORDS = [0, 1, 0x7fffffff, 0xffffffff, 0x80000000, 0xffff, 0x10000, 1e6, 1e9];
const INTERESTING_TEXTS = ["-", "e308", "1e-400", "NaN", "999999999999", "<", ">", "/>", '"'];

const mutation = fc.oneof(
  fc.record({ kind: fc.constant("flip"), at: fc.nat(), bit: fc.nat(7) }),
  fc.record({
    kind: fc.constant("set"),
    at: fc.nat(),
    value: fc.constantFrom(...INTERESTING_BYTES),
  }),
  fc.record({
    kind: fc.constant("word"),
    at: fc.nat(),
    value: fc.constantFrom(...INTERESTING_WORDS),
  }),
  fc.record({ kind: fc.constant("insert"), at: fc.nat(), bytes: fc.uint8Array({ maxLength: 16 }) }),
  fc.record({
    kind: fc.constant("text"),
    at: fc.nat(),
    value: fc.constantFrom(...INTERESTING_TEXTS),
  }),
  fc.record({ kind: fc.constant("delete"), at: fc.nat(), length: fc.nat(64) }),
  fc.record({ kind: fc.constant("repeat"), at: fc.nat(), length: fc.nat(64), times: fc.nat(64) }),
  fc.record({ kind: fc.constant("truncate"), at: fc.nat() }),
);

export function applyMutation(bytes, change) {
  const length = bytes.length;
  const at = length === 0 ? 0 : change.at % (length + 1);
  const join = (...parts) => {
    const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let offset = 0;
    for (const part of parts) {
      out.set(part, offset);
      offset += part.length;
    }
    return out;
  };
  switch (change.kind) {
    case "flip": {
      if (at >= length) return bytes;
      const out = bytes.slice();
      out[at] ^= 1 << change.bit;
      return out;
    }
    case "set": {
      if (at >= length) return bytes;
      const out = bytes.slice();
      out[at] = change.value;
      return out;
    }
    case "word": {
      if (at + 4 > length) return bytes;
      const out = bytes.slice();
      new DataView(out.buffer).setUint32(at, change.value >>> 0, true);
      return out;
    }
    case "insert":
      return join(bytes.subarray(0, at), change.bytes, bytes.subarray(at));
    case "text":
      return join(bytes.subarray(0, at), text(change.value), bytes.subarray(at));
    case "delete":
      return join(bytes.subarray(0, at), bytes.subarray(at + change.length));
    case "repeat": {
      const piece = bytes.subarray(at, at + change.length);
      return join(
        bytes.subarray(0, at),
        ...Array.from({ length: change.times }, () => piece),
        bytes.subarray(at),
      );
    }
    default:
      return bytes.subarray(0, at);
  }
}

// Inputs for a target: one of its fixtures with up to eight mutations applied in turn.
export function mutatedInputs(target) {
  const fixtures = TARGETS[target].fixtures();
  return fc
    .record({
      fixture: fc.nat(fixtures.length - 1),
      changes: fc.array(mutation, { maxLength: 8 }),
    })
    .map(({ fixture, changes }) => changes.reduce(applyMutation, fixtures[fixture]));
}

// Runs the target on `bytes`; answers null when the property holds, else the finding:
// { kind: "fault" | "slow" | "memory", detail }. A run over the time bound is run twice more
// and judged by the fastest: on a machine shared with builds, a call of a millisecond can wait
// a second for the processor, which says nothing of the input.
export async function check(target, bytes, { timeBoundMs = TIME_BOUND_MS } = {}) {
  let fastest = Infinity;
  for (let attempt = 0; attempt < 3 && fastest > timeBoundMs; attempt++) {
    const started = performance.now();
    let result;
    try {
      result = await TARGETS[target].run(bytes);
    } catch (error) {
      if (!isOwnRefusal(error)) {
        return { kind: "fault", detail: `${error?.name}: ${error?.message}`.slice(0, 300) };
      }
    }
    fastest = Math.min(fastest, performance.now() - started);
    const made = arrayBytes(result);
    const bound = Math.max(bytes.length * RESULT_BYTES_PER_INPUT_BYTE, RESULT_FLOOR_BYTES);
    if (made > bound) return { kind: "memory", detail: `${made} bytes from ${bytes.length}` };
  }
  if (fastest > timeBoundMs) return { kind: "slow", detail: `${Math.round(fastest)} ms` };
  return null;
}

// Our refusals are plain Errors (or ModelRefusals) with a message for the screen; a TypeError,
// RangeError or anything thrown that is no Error is a fault of the code.
export function isOwnRefusal(error) {
  if (isModelRefusal(error)) return true;
  return (
    error instanceof Error &&
    Object.getPrototypeOf(error) === Error.prototype &&
    typeof error.message === "string" &&
    error.message.length > 0
  );
}

// The bytes of every typed array reachable from `value` (each buffer once).
function arrayBytes(value, seen = new Set(), depth = 0) {
  if (value === null || typeof value !== "object" || depth > 6) return 0;
  if (ArrayBuffer.isView(value)) {
    if (seen.has(value.buffer)) return 0;
    seen.add(value.buffer);
    return value.buffer.byteLength;
  }
  if (value instanceof ArrayBuffer) {
    if (seen.has(value)) return 0;
    seen.add(value);
    return value.byteLength;
  }
  let total = 0;
  for (const key of Object.keys(value)) total += arrayBytes(value[key], seen, depth + 1);
  return total;
}
