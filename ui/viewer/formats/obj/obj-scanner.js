// A fast path for the most common OBJ files: nothing but "v x y z" and "f a b c ..." lines (plus
// comments and blank lines). It reads the bytes straight into typed arrays and gives the same
// positions and flat face normals as three.js's OBJLoader, which builds strings and arrays of
// numbers for every line. Any other line, or anything the loader would read differently, makes it
// decline (null), and the caller uses the full loader.
import { MAX_FACE_CORNERS, refusals } from "../../limits.js";

const SPACE = 0x20;
const TAB = 0x09;
const CR = 0x0d;
const LF = 0x0a;
const VT = 0x0b;
const FF = 0x0c;
const HASH = 0x23;
const MINUS = 0x2d;
const PLUS = 0x2b;
const DOT = 0x2e;
const ZERO = 0x30;
const NINE = 0x39;
const LOWER_E = 0x65;
const UPPER_E = 0x45;
const LOWER_V = 0x76;
const LOWER_F = 0x66;

// Powers of ten that a double holds exactly: a mantissa below 2^53 divided or multiplied by one
// of them is rounded once, exactly as parseFloat rounds.
const EXACT_POWERS = Array.from({ length: 23 }, (_, i) => 10 ** i);
const MAX_EXACT_MANTISSA = 2 ** 53;

const isBlank = (c) => c === SPACE || c === TAB || c === CR || c === VT || c === FF;

// Reads "v" and "f" lines; returns { positions, normals } (Float32Arrays, three values per corner
// of every triangle) or null when the file is not of that simple kind. A file of vertices alone is
// a point cloud, as the loader reads it too: its positions, one per vertex, and normals null. A
// face of more corners than the viewer reads is refused.
export function scanSimpleObj(bytes) {
  const length = bytes.length;
  let at = 0;
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) at = 3; // UTF-8 byte order mark

  let vertices = new Float64Array(3 * 1024);
  let vertexValues = 0;
  let corners = new Uint32Array(3 * 1024); // triangle corners as vertex numbers
  let cornerCount = 0;
  const face = [];

  // The number starting at `at` up to the next blank or line end, or NaN when it is not a plain
  // decimal number; `next` is where it ended.
  let next = 0;
  function readNumber(start) {
    let i = start;
    let negative = false;
    if (bytes[i] === MINUS || bytes[i] === PLUS) negative = bytes[i++] === MINUS;
    let mantissa = 0;
    let digits = 0;
    let scale = 0;
    while (i < length && bytes[i] >= ZERO && bytes[i] <= NINE) {
      mantissa = mantissa * 10 + (bytes[i++] - ZERO);
      digits++;
    }
    if (bytes[i] === DOT) {
      i++;
      while (i < length && bytes[i] >= ZERO && bytes[i] <= NINE) {
        mantissa = mantissa * 10 + (bytes[i++] - ZERO);
        digits++;
        scale++;
      }
    }
    const significant = digits;
    if (digits === 0) return NaN;
    let exponent = 0;
    if (bytes[i] === LOWER_E || bytes[i] === UPPER_E) {
      let j = i + 1;
      let negativeExponent = false;
      if (bytes[j] === MINUS || bytes[j] === PLUS) negativeExponent = bytes[j++] === MINUS;
      let exponentDigits = 0;
      while (j < length && bytes[j] >= ZERO && bytes[j] <= NINE && exponentDigits < 6) {
        exponent = exponent * 10 + (bytes[j++] - ZERO);
        exponentDigits++;
      }
      if (exponentDigits === 0 || (bytes[j] >= ZERO && bytes[j] <= NINE)) return NaN;
      if (negativeExponent) exponent = -exponent;
      i = j;
    }
    if (i < length && !isBlank(bytes[i]) && bytes[i] !== LF) return NaN;
    next = i;
    const power = exponent - scale;
    let value;
    if (mantissa < MAX_EXACT_MANTISSA && significant <= 17 && Math.abs(power) <= 22) {
      value = power < 0 ? mantissa / EXACT_POWERS[-power] : mantissa * EXACT_POWERS[power];
    } else {
      value = parseFloat(String.fromCharCode.apply(null, bytes.subarray(start, i)));
    }
    return negative ? -value : value;
  }

  // The vertex number (0-based) of the face index starting at `start`, or -1 when it is not a
  // plain integer naming a vertex read so far.
  function readIndex(start) {
    let i = start;
    let negative = false;
    if (bytes[i] === MINUS || bytes[i] === PLUS) negative = bytes[i++] === MINUS;
    let value = 0;
    let digits = 0;
    while (i < length && bytes[i] >= ZERO && bytes[i] <= NINE && digits < 10) {
      value = value * 10 + (bytes[i++] - ZERO);
      digits++;
    }
    if (digits === 0 || (i < length && !isBlank(bytes[i]) && bytes[i] !== LF)) return -1;
    next = i;
    const count = vertexValues / 3;
    const index = negative ? count - value : value - 1;
    return value === 0 || index < 0 || index >= count ? -1 : index;
  }

  const skipBlanks = (i) => {
    while (i < length && isBlank(bytes[i])) i++;
    return i;
  };

  while (at < length) {
    at = skipBlanks(at);
    if (at >= length) break;
    const first = bytes[at];
    if (first === LF) {
      at++;
      continue;
    }
    if (first === HASH) {
      while (at < length && bytes[at] !== LF) at++;
      continue;
    }
    if (!isBlank(bytes[at + 1])) return null; // "vn", "vt", "o", "g", "usemtl", ... or "v1"
    if (first === LOWER_V) {
      if (vertexValues + 3 > vertices.length) vertices = grow(vertices, Float64Array);
      let i = at + 1;
      for (let k = 0; k < 3; k++) {
        i = skipBlanks(i);
        const value = readNumber(i);
        if (Number.isNaN(value)) return null;
        vertices[vertexValues + k] = value;
        i = next;
      }
      i = skipBlanks(i);
      if (i < length && bytes[i] !== LF) return null; // vertex colours or more
      vertexValues += 3;
      at = i + 1;
    } else if (first === LOWER_F) {
      face.length = 0;
      let i = skipBlanks(at + 1);
      while (i < length && bytes[i] !== LF) {
        const index = readIndex(i);
        if (index < 0) return null; // "a/b/c" corners, an index out of range, or no number
        face.push(index);
        i = skipBlanks(next);
      }
      if (face.length < 3) return null;
      if (face.length > MAX_FACE_CORNERS) throw refusals.faceCorners(face.length);
      const triangles = face.length - 2;
      while (cornerCount + 3 * triangles > corners.length) corners = grow(corners, Uint32Array);
      for (let k = 1; k <= triangles; k++) {
        corners[cornerCount++] = face[0];
        corners[cornerCount++] = face[k];
        corners[cornerCount++] = face[k + 1];
      }
      at = i + 1;
    } else {
      return null;
    }
  }
  if (cornerCount === 0) {
    if (vertexValues === 0) return null;
    return { positions: Float32Array.from(vertices.subarray(0, vertexValues)), normals: null };
  }
  return buildArrays(vertices, corners, cornerCount);
}

function grow(array, Type) {
  const bigger = new Type(array.length * 2);
  bigger.set(array);
  return bigger;
}

// Positions of every corner, and each triangle's normal on its three corners, computed in double
// precision the way the full loader computes them: (C - B) x (A - B), normalised.
function buildArrays(vertices, corners, cornerCount) {
  const positions = new Float32Array(cornerCount * 3);
  const normals = new Float32Array(cornerCount * 3);
  for (let t = 0; t < cornerCount; t += 3) {
    const a = corners[t] * 3;
    const b = corners[t + 1] * 3;
    const c = corners[t + 2] * 3;
    const ax = vertices[a];
    const ay = vertices[a + 1];
    const az = vertices[a + 2];
    const bx = vertices[b];
    const by = vertices[b + 1];
    const bz = vertices[b + 2];
    const cx = vertices[c];
    const cy = vertices[c + 1];
    const cz = vertices[c + 2];
    const o = t * 3;
    positions[o] = ax;
    positions[o + 1] = ay;
    positions[o + 2] = az;
    positions[o + 3] = bx;
    positions[o + 4] = by;
    positions[o + 5] = bz;
    positions[o + 6] = cx;
    positions[o + 7] = cy;
    positions[o + 8] = cz;
    const ux = cx - bx;
    const uy = cy - by;
    const uz = cz - bz;
    const vx = ax - bx;
    const vy = ay - by;
    const vz = az - bz;
    let nx = uy * vz - uz * vy;
    let ny = uz * vx - ux * vz;
    let nz = ux * vy - uy * vx;
    const scale = 1 / (Math.sqrt(nx * nx + ny * ny + nz * nz) || 1);
    nx *= scale;
    ny *= scale;
    nz *= scale;
    for (let k = 0; k < 9; k += 3) {
      normals[o + k] = nx;
      normals[o + k + 1] = ny;
      normals[o + k + 2] = nz;
    }
  }
  return { positions, normals };
}
