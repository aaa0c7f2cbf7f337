// The lines of a mesh's edges: its feature edges (where two faces meet at more than a crease angle,
// and the open borders), or every edge for a wireframe. Corners that sit at the same place are one
// vertex here, as an STL repeats each corner once per triangle. The result indexes the mesh's own
// position attribute, so a line set costs only its index and shares the vertices on the GPU.
//
// Built on flat typed-array hash tables rather than string keys: a 2-million-triangle model has
// three million edges, which string maps could not hold in reasonable time or memory.
import { BufferAttribute, BufferGeometry } from "three";
import { freeBuffer } from "./free-memory.js";

export const CREASE_ANGLE_DEGREES = 30;

const EMPTY = -1;
const PAIRED = -2;

// Index pairs (into the position attribute) of the edges to draw. `creaseAngle` in degrees;
// `everyEdge` draws each edge once whatever its angle.
export function edgeIndexPairs(
  geometry,
  { creaseAngle = CREASE_ANGLE_DEGREES, everyEdge = false } = {},
) {
  const position = geometry.getAttribute("position");
  if (!position || position.count === 0) return new Uint32Array(0);
  const coordinates = readCoordinates(position);
  const corners = triangleCorners(geometry, position.count);
  const triangles = Math.floor(corners.length / 3);
  const welded = weldVertices(coordinates, position.count);
  const normals = everyEdge ? null : faceNormals(coordinates, corners, triangles);
  const pairs = collectEdges(welded, corners, triangles, normals, creaseAngle);
  freeBuffer(welded.ids.buffer);
  if (coordinates !== position.array) freeBuffer(coordinates.buffer);
  if (normals) freeBuffer(normals.buffer);
  return pairs;
}

// A line geometry over `geometry`'s own positions, holding the chosen edges.
export function buildEdgeGeometry(geometry, options) {
  const pairs = edgeIndexPairs(geometry, options);
  const lines = new BufferGeometry();
  lines.setAttribute("position", geometry.getAttribute("position"));
  const maxIndex = geometry.getAttribute("position")?.count ?? 0;
  const index = maxIndex <= 65536 ? Uint16Array.from(pairs) : pairs;
  lines.setIndex(new BufferAttribute(index, 1));
  if (index !== pairs) freeBuffer(pairs.buffer);
  if (!geometry.boundingBox) geometry.computeBoundingBox();
  if (!geometry.boundingSphere) geometry.computeBoundingSphere();
  lines.boundingBox = geometry.boundingBox.clone();
  lines.boundingSphere = geometry.boundingSphere.clone();
  return lines;
}

function readCoordinates(position) {
  const array = position.array;
  if (
    !position.isInterleavedBufferAttribute &&
    position.itemSize === 3 &&
    array instanceof Float32Array &&
    !position.normalized
  ) {
    return array;
  }
  const copy = new Float32Array(position.count * 3);
  for (let i = 0; i < position.count; i++) {
    copy[i * 3] = position.getX(i);
    copy[i * 3 + 1] = position.getY(i);
    copy[i * 3 + 2] = position.getZ(i);
  }
  return copy;
}

function triangleCorners(geometry, vertexCount) {
  if (geometry.index) return geometry.index.array;
  const corners = new Uint32Array(vertexCount - (vertexCount % 3));
  for (let i = 0; i < corners.length; i++) corners[i] = i;
  return corners;
}

const tableSize = (entries) => 2 ** Math.ceil(Math.log2(Math.max(entries * 2, 16)));

// Gives every vertex the id of the first vertex at exactly its place. Coordinates compare by their
// bits, with -0 taken as 0.
function weldVertices(coordinates, count) {
  const bits = new Uint32Array(coordinates.buffer, coordinates.byteOffset, count * 3);
  const size = tableSize(count);
  const mask = size - 1;
  const table = new Int32Array(size).fill(EMPTY);
  const ids = new Int32Array(count);
  const key = (i, axis) => {
    const value = bits[i * 3 + axis];
    return value === 0x80000000 ? 0 : value;
  };
  for (let i = 0; i < count; i++) {
    const x = key(i, 0);
    const y = key(i, 1);
    const z = key(i, 2);
    let slot = (Math.imul(x, 73856093) ^ Math.imul(y, 19349663) ^ Math.imul(z, 83492791)) & mask;
    for (;;) {
      const other = table[slot];
      if (other === EMPTY) {
        table[slot] = i;
        ids[i] = i;
        break;
      }
      if (key(other, 0) === x && key(other, 1) === y && key(other, 2) === z) {
        ids[i] = other;
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
  freeBuffer(table.buffer);
  return { ids };
}

// Unit normals of the triangles; a triangle without area gets (0, 0, 0).
function faceNormals(p, corners, triangles) {
  const normals = new Float32Array(triangles * 3);
  for (let t = 0; t < triangles; t++) {
    const a = corners[t * 3] * 3;
    const b = corners[t * 3 + 1] * 3;
    const c = corners[t * 3 + 2] * 3;
    const ux = p[b] - p[a];
    const uy = p[b + 1] - p[a + 1];
    const uz = p[b + 2] - p[a + 2];
    const vx = p[c] - p[a];
    const vy = p[c + 1] - p[a + 1];
    const vz = p[c + 2] - p[a + 2];
    const nx = uy * vz - uz * vy;
    const ny = uz * vx - ux * vz;
    const nz = ux * vy - uy * vx;
    const length = Math.hypot(nx, ny, nz);
    if (length > 0) {
      normals[t * 3] = nx / length;
      normals[t * 3 + 1] = ny / length;
      normals[t * 3 + 2] = nz / length;
    }
  }
  return normals;
}

// Meets each edge once per triangle that has it. An edge drawn is one whose two triangles bend by
// more than the crease angle, one that only a single triangle has (an open border), or any edge
// at all when `normals` is null. An edge with more than two triangles is judged by its first two.
function collectEdges({ ids }, corners, triangles, normals, creaseAngle) {
  const size = tableSize(triangles * 1.5);
  const mask = size - 1;
  const low = new Int32Array(size).fill(EMPTY);
  const high = new Int32Array(size);
  const face = new Int32Array(size);
  const drawn = new Uint8Array(size);
  const limit = Math.cos((creaseAngle * Math.PI) / 180);
  for (let t = 0; t < triangles; t++) {
    for (let side = 0; side < 3; side++) {
      const a = ids[corners[t * 3 + side]];
      const b = ids[corners[t * 3 + ((side + 1) % 3)]];
      if (a === b) continue;
      const lo = a < b ? a : b;
      const hi = a < b ? b : a;
      let slot = (Math.imul(lo, 0x9e3779b1) ^ Math.imul(hi, 0x85ebca6b)) & mask;
      while (low[slot] !== EMPTY && (low[slot] !== lo || high[slot] !== hi))
        slot = (slot + 1) & mask;
      if (low[slot] === EMPTY) {
        low[slot] = lo;
        high[slot] = hi;
        face[slot] = t;
      } else if (face[slot] !== PAIRED) {
        if (normals && bends(normals, face[slot], t, limit)) drawn[slot] = 1;
        face[slot] = PAIRED;
      }
    }
  }
  let lines = 0;
  for (let slot = 0; slot < size; slot++) {
    if (low[slot] === EMPTY) continue;
    if (!normals || face[slot] !== PAIRED) drawn[slot] = 1;
    lines += drawn[slot];
  }
  const pairs = new Uint32Array(lines * 2);
  let next = 0;
  for (let slot = 0; slot < size; slot++) {
    if (!drawn[slot]) continue;
    pairs[next++] = low[slot];
    pairs[next++] = high[slot];
  }
  for (const array of [low, high, face, drawn]) freeBuffer(array.buffer);
  return pairs;
}

// Whether two triangles meet at more than the crease angle. A triangle without area has no
// direction and makes no crease.
function bends(normals, first, second, limit) {
  const i = first * 3;
  const j = second * 3;
  const dot =
    normals[i] * normals[j] + normals[i + 1] * normals[j + 1] + normals[i + 2] * normals[j + 2];
  const flat = normals[i] === 0 && normals[i + 1] === 0 && normals[i + 2] === 0;
  const flatToo = normals[j] === 0 && normals[j + 1] === 0 && normals[j + 2] === 0;
  return !flat && !flatToo && dot < limit;
}
