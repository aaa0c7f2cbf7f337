// Takes the vertex and triangle lists of a 3MF model part straight from its bytes into typed
// arrays, and gives back the rest of the document as text with those lists emptied, for the XML
// parser to read what is left: a mesh of a million triangles then costs the parser a few
// thousand elements instead of a million and a half. Uses no DOM, so it runs in a worker too.
//
// Only lists written as plain runs of empty "<vertex .../>" or "<triangle .../>" tags are taken;
// for anything else (entities, comments, text, other elements, non-ASCII bytes, a tag that is not
// well formed, an index that is no whole number) the whole part is given up and null returned,
// so that the caller reads that part with the XML parser as before.
import { endOfTag, readAttributes, walkTags } from "./part-outline.js";
import {
  EQUALS,
  GT,
  LT,
  QUOTE,
  SLASH,
  SPACE,
  bytesOf,
  isNameAt,
  latin1,
  skipSpace,
} from "./xml-bytes.js";
import { readEmptyTag } from "./empty-tag.js";
import { digitsEnd, floatIn, plainNumberEnd, wholeNumberIn } from "./xml-numbers.js";

const VERTEX = bytesOf("vertex");
const VERTEX_NAMES = ["x", "y", "z"].map(bytesOf);
const TRIANGLE_NAMES = ["v1", "v2", "v3"].map(bytesOf);
const TRIANGLE = bytesOf("triangle");
const VERTICES = bytesOf("vertices");
const TRIANGLES = bytesOf("triangles");

// A triangle corner without a property index.
export const NO_PROPERTY = -Infinity;

// Attribute slots of the two tags; other attributes are checked and passed over.
const X = 0;
const Y = 1;
const Z = 2;
const V1 = 0;
const P1 = 3;
const PID = 6;
const SLOTS = 7;

// Scans one model part. Returns null when a list is not in the plain form, otherwise
// { text, vertexLists, triangleLists }: `text` is the document with the content of every
// "vertices" and "triangles" element removed, and the lists hold those contents in document
// order, one per element (an empty element gives an empty list). A vertex list is a
// Float32Array of x, y, z; a triangle list is a record of typed arrays (see `readTriangles`).
export function scanMeshLists(bytes) {
  const prefixes = new Set(["xml"]);
  const pieces = [];
  const vertexLists = [];
  const triangleLists = [];
  let pieceStart = 0;
  let seenRoot = false;
  let failed = false;
  walkTags(bytes, (name, closing, nameEnd, nameStart) => {
    if (closing) return undefined;
    if (!seenRoot) {
      seenRoot = true;
      // Prefixed attribute names in the lists must be bound by the root element.
      const attributes = readAttributes(bytes, nameEnd, endOfTag(bytes, nameEnd));
      for (const key of attributes.keys()) {
        if (key.startsWith("xmlns:")) prefixes.add(key.slice(6));
      }
    }
    const isVertices = name === "vertices";
    if (!isVertices && name !== "triangles") return undefined;
    const tagEnd = endOfTag(bytes, nameEnd);
    if (nameEnd - nameStart !== name.length || bytes[tagEnd - 1] !== GT) {
      failed = true;
      return bytes.length;
    }
    const lists = isVertices ? vertexLists : triangleLists;
    if (bytes[tagEnd - 2] === SLASH) {
      lists.push(isVertices ? new Float32Array(0) : emptyTriangles());
      return tagEnd;
    }
    const read = isVertices
      ? readVertices(bytes, tagEnd, prefixes)
      : readTriangles(bytes, tagEnd, prefixes);
    if (read === null) {
      failed = true;
      return bytes.length;
    }
    lists.push(read.list);
    pieces.push(bytes.subarray(pieceStart, tagEnd));
    pieceStart = read.end;
    return read.end;
  });
  if (failed) return null;
  pieces.push(bytes.subarray(pieceStart));
  const decoder = new TextDecoder();
  const text = pieces.map((piece) => decoder.decode(piece)).join("");
  return { text, vertexLists, triangleLists };
}

// The content of a "vertices" element from `from`: { list, end } with `end` at its end tag.
function readVertices(bytes, from, prefixes) {
  const tag = { starts: new Int32Array(SLOTS), ends: new Int32Array(SLOTS), others: [] };
  let values = new Float32Array(3 * 1024);
  let length = 0;
  let at = from;
  for (;;) {
    at = skipSpace(bytes, at);
    if (bytes[at] !== LT) return null;
    if (bytes[at + 1] === SLASH) {
      if (!isNameAt(bytes, at + 2, VERTICES)) return null;
      return { list: values.slice(0, length), end: at };
    }
    if (!isNameAt(bytes, at + 1, VERTEX)) return null;
    if (length + 3 > values.length) values = grown(values);
    const tagStart = at + 1 + VERTEX.length;
    at = readCommonTag(bytes, tagStart, VERTEX_NAMES, values, length);
    if (at < 0) {
      at = readEmptyTag(bytes, tagStart, vertexSlot, prefixes, tag);
      if (at < 0) return null;
      values[length] = floatIn(bytes, tag.starts[X], tag.ends[X]);
      values[length + 1] = floatIn(bytes, tag.starts[Y], tag.ends[Y]);
      values[length + 2] = floatIn(bytes, tag.starts[Z], tag.ends[Z]);
    }
    length += 3;
  }
}

// The content of a "triangles" element from `from`: { list, end }, the list holding `count`,
// `indices` (Uint32Array of v1, v2, v3), `corners` (p1, p2, p3 as Float64Array, NO_PROPERTY
// where a corner has none; null when no triangle has any) and `pids` (an index into
// `pidNames` per triangle, -1 for none; null when no triangle names one).
function readTriangles(bytes, from, prefixes) {
  const tag = { starts: new Int32Array(SLOTS), ends: new Int32Array(SLOTS), others: [] };
  let indices = new Uint32Array(3 * 1024);
  let corners = null;
  let pids = null;
  const pidNames = [];
  const pidOf = new Map();
  let count = 0;
  let at = from;
  for (;;) {
    at = skipSpace(bytes, at);
    if (bytes[at] !== LT) return null;
    if (bytes[at + 1] === SLASH) {
      if (!isNameAt(bytes, at + 2, TRIANGLES)) return null;
      const list = {
        count,
        indices: indices.slice(0, 3 * count),
        corners: corners?.slice(0, 3 * count) ?? null,
        pids: pids?.slice(0, count) ?? null,
        pidNames,
      };
      return { list, end: at };
    }
    if (!isNameAt(bytes, at + 1, TRIANGLE)) return null;
    if (3 * count + 3 > indices.length) {
      indices = grown(indices);
      if (corners !== null) corners = grown(corners, NO_PROPERTY);
      if (pids !== null) pids = grown(pids, -1);
    }
    const tagStart = at + 1 + TRIANGLE.length;
    at = readCommonTag(bytes, tagStart, TRIANGLE_NAMES, indices, 3 * count);
    if (at >= 0) {
      count++;
      continue;
    }
    at = readEmptyTag(bytes, tagStart, triangleSlot, prefixes, tag);
    if (at < 0) return null;
    const { starts, ends } = tag;
    for (let corner = 0; corner < 3; corner++) {
      const index = wholeNumberIn(bytes, starts[V1 + corner], ends[V1 + corner]);
      if (!(index >= 0 && index <= 0xffffffff)) return null;
      indices[3 * count + corner] = index;
    }
    for (let corner = 0; corner < 3; corner++) {
      const start = starts[P1 + corner];
      if (start < 0 || start === ends[P1 + corner]) continue;
      const index = wholeNumberIn(bytes, start, ends[P1 + corner]);
      if (Number.isNaN(index)) return null;
      corners ??= new Float64Array(indices.length).fill(NO_PROPERTY);
      corners[3 * count + corner] = index;
    }
    const pidStart = starts[PID];
    if (pidStart >= 0 && pidStart < ends[PID]) {
      const name = latin1(bytes, pidStart, ends[PID]);
      // The parser turns white space other than spaces into spaces; such names are left to it.
      if (/[\t\n\r]/.test(name)) return null;
      if (!pidOf.has(name)) {
        pidOf.set(name, pidNames.length);
        pidNames.push(name);
      }
      pids ??= new Int32Array(indices.length / 3).fill(-1);
      pids[count] = pidOf.get(name);
    }
    count++;
  }
}

function emptyTriangles() {
  return { count: 0, indices: new Uint32Array(0), corners: null, pids: null, pidNames: [] };
}

function vertexSlot(bytes, start, length) {
  if (length !== 1) return -1;
  const byte = bytes[start];
  return byte === 0x78 ? X : byte === 0x79 ? Y : byte === 0x7a ? Z : -1;
}

// v1, v2, v3, p1, p2, p3 and pid.
function triangleSlot(bytes, start, length) {
  const first = bytes[start];
  if (length === 2) {
    const digit = bytes[start + 1] - 0x31;
    if (digit < 0 || digit > 2) return -1;
    if (first === 0x76) return V1 + digit;
    if (first === 0x70) return P1 + digit;
    return -1;
  }
  if (length === 3 && first === 0x70 && bytes[start + 1] === 0x69 && bytes[start + 2] === 0x64) {
    return PID;
  }
  return -1;
}

// The layout nearly every writer uses: ' x="1.5" y="2" z="-3"/>' or ' v1="0" v2="1" v3="2"/>',
// those three attributes in that order, each after one space, in double quotes, the values
// numbers in their plainest form (indices only digits). Their values go to `into` from `offset`; returns the position
// after the tag, or -1 for any other layout, which the caller then reads in full.
function readCommonTag(bytes, at, names, into, offset) {
  const whole = names === TRIANGLE_NAMES;
  for (let slot = 0; slot < 3; slot++) {
    const name = names[slot];
    if (bytes[at] !== SPACE) return -1;
    at++;
    for (let i = 0; i < name.length; i++, at++) if (bytes[at] !== name[i]) return -1;
    if (bytes[at] !== EQUALS || bytes[at + 1] !== QUOTE) return -1;
    at += 2;
    const end = whole ? digitsEnd(bytes, at) : plainNumberEnd(bytes, at);
    if (end < 0) return -1;
    into[offset + slot] = whole ? wholeNumberIn(bytes, at, end) : floatIn(bytes, at, end);
    at = end + 1;
  }
  if (bytes[at] === SPACE) at++;
  return bytes[at] === SLASH && bytes[at + 1] === GT ? at + 2 : -1;
}

function grown(array, fill) {
  const larger = new array.constructor(array.length * 2);
  larger.set(array);
  if (fill !== undefined) larger.fill(fill, array.length);
  return larger;
}
