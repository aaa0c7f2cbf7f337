// The lines of a mesh's edges: its feature edges (where two faces meet at more than a crease angle,
// and the open borders), or every edge for a wireframe. Corners that sit at the same place are one
// vertex here, as an STL repeats each corner once per triangle. The result indexes the mesh's own
// position attribute, so a line set costs only its index and shares the vertices on the GPU.
//
// Built on flat typed-array hash tables rather than string keys: a 2-million-triangle model has
// three million edges, which string maps could not hold in reasonable time or memory.
import { BufferAttribute, BufferGeometry } from "three";
import { freeBuffer } from "../free-memory.js";
import { packedPositions } from "../packed-positions.js";

const CREASE_ANGLE_DEGREES = 30;

// Index pairs (into the position attribute) of the edges to draw. `creaseAngle` in degrees;
// `everyEdge` gives every side of every triangle instead, for a wireframe.
export function edgeIndexPairs(
  geometry,
  { creaseAngle = CREASE_ANGLE_DEGREES, everyEdge = false } = {},
) {
  const position = geometry.getAttribute("position");
  if (!position || position.count === 0) return new Uint32Array(0);
  const corners = triangleCorners(geometry, position.count);
  const triangles = Math.floor(corners.length / 3);
  if (everyEdge) return triangleSides(corners, triangles);
  const coordinates = packedPositions(position);
  const welded = weldVertices(coordinates, position.count);
  const normals = faceNormals(coordinates, corners, triangles);
  const pairs = collectEdges(welded, corners, triangles, normals, creaseAngle);
  freeBuffer(welded.ids.buffer);
  if (coordinates !== position.array) freeBuffer(coordinates.buffer);
  freeBuffer(normals.buffer);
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

function triangleCorners(geometry, vertexCount) {
  if (geometry.index) return geometry.index.array;
  const corners = new Uint32Array(vertexCount - (vertexCount % 3));
  for (let i = 0; i < corners.length; i++) corners[i] = i;
  return corners;
}

// A power of two with room for `entries` at most three quarters full.
const tableSize = (entries) => 2 ** Math.ceil(Math.log2(Math.max(entries / 0.75, 16)));

// Spreads every bit of a 32-bit key over the slot bits (MurmurHash3's finaliser): the keys here
// (float bits, vertex numbers) differ mostly in a few bits, which would pile up in a few slots.
function mix(key) {
  let h = key ^ (key >>> 16);
  h = Math.imul(h, 0x85ebca6b);
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35);
  return h ^ (h >>> 16);
}

// Gives every vertex the id of the first vertex at exactly its place. Coordinates compare by their
// bits, with -0 taken as 0. Each slot holds a vertex's x and its id + 1 side by side (0: empty),
// so that most probes read one cache line: the tables of a big model are far larger than the
// processor's caches, and their scattered reads are most of the work.
function weldVertices(coordinates, count) {
  const bits = new Uint32Array(coordinates.buffer, coordinates.byteOffset, count * 3);
  const size = tableSize(count);
  const mask = size - 1;
  const table = new Int32Array(size * 2);
  const recent = new Int32Array(RECENT_SLOTS);
  const ids = new Int32Array(count);
  for (let i = 0; i < count; i++) {
    const x = bits[i * 3] === 0x80000000 ? 0 : bits[i * 3] | 0;
    const y = bits[i * 3 + 1] === 0x80000000 ? 0 : bits[i * 3 + 1] | 0;
    const z = bits[i * 3 + 2] === 0x80000000 ? 0 : bits[i * 3 + 2] | 0;
    const hash = mix(mix(mix(x) ^ y) ^ z);
    // A corner is mostly repeated by triangles close by in the file, so a small table of the
    // corners met lately, which stays in the processor's cache, answers most of the lookups.
    const seen = recent[hash & (RECENT_SLOTS - 1)] - 1;
    if (seen >= 0 && sameBits(bits[seen * 3], x) && sameBits(bits[seen * 3 + 1], y)) {
      if (sameBits(bits[seen * 3 + 2], z)) {
        ids[i] = ids[seen];
        continue;
      }
    }
    recent[hash & (RECENT_SLOTS - 1)] = i + 1;
    let slot = hash & mask;
    for (;;) {
      const stored = table[slot * 2 + 1];
      if (stored === 0) {
        table[slot * 2] = x;
        table[slot * 2 + 1] = i + 1;
        ids[i] = i;
        break;
      }
      const other = (stored - 1) * 3;
      if (table[slot * 2] === x && sameBits(bits[other + 1], y) && sameBits(bits[other + 2], z)) {
        ids[i] = stored - 1;
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
  freeBuffer(table.buffer);
  return { ids };
}

// Corners remembered by the lookup in front of the welding table: 256 KB, within a level-2 cache.
const RECENT_SLOTS = 65536;

const sameBits = (stored, key) => (stored === 0x80000000 ? 0 : stored | 0) === key;

// Every side of every triangle. A side two triangles share is drawn twice, which looks the same
// and spares the wireframe of a big model the search for shared sides: one pass in file order.
function triangleSides(corners, triangles) {
  const pairs = new Uint32Array(triangles * 6);
  for (let t = 0; t < triangles; t++) {
    const a = corners[t * 3];
    const b = corners[t * 3 + 1];
    const c = corners[t * 3 + 2];
    const at = t * 6;
    pairs[at] = a;
    pairs[at + 1] = b;
    pairs[at + 2] = b;
    pairs[at + 3] = c;
    pairs[at + 4] = c;
    pairs[at + 5] = a;
  }
  return pairs;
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
// more than the crease angle, or one that only a single triangle has (an open border). An edge
// with more than two triangles is judged by its first two.
//
// The sides are sorted by their lower vertex (a counting sort), so that the sides of one edge meet
// in one small bucket. Files list neighbouring triangles close together, so the sort writes and the
// bucket scan read memory mostly in order, which a hash table over millions of edges could not.
function collectEdges({ ids }, corners, triangles, normals, creaseAngle) {
  const limit = Math.cos((creaseAngle * Math.PI) / 180);
  const vertexCount = ids.length;
  const starts = new Int32Array(vertexCount + 1);
  const NEXT = [1, 2, 0];
  for (let t = 0; t < triangles; t++) {
    for (let k = 0; k < 3; k++) {
      const a = ids[corners[t * 3 + k]];
      const b = ids[corners[t * 3 + NEXT[k]]];
      if (a !== b) starts[(a < b ? a : b) + 1] += 1;
    }
  }
  for (let v = 0; v < vertexCount; v++) starts[v + 1] += starts[v];
  const sides = starts[vertexCount];
  const fill = starts.slice(0, vertexCount);
  const other = new Int32Array(sides);
  const face = new Int32Array(sides);
  for (let t = 0; t < triangles; t++) {
    for (let k = 0; k < 3; k++) {
      const a = ids[corners[t * 3 + k]];
      const b = ids[corners[t * 3 + NEXT[k]]];
      if (a === b) continue;
      const at = fill[a < b ? a : b]++;
      other[at] = a < b ? b : a;
      face[at] = t;
    }
  }
  freeBuffer(fill.buffer);
  // Per side: 0 not met again yet, 1 the first of a pair, 2 a later side of a met edge, 3 drawn.
  const state = new Uint8Array(sides);
  let lines = 0;
  for (let v = 0; v < vertexCount; v++) {
    const from = starts[v];
    const to = starts[v + 1];
    const order = to - from > LONG_BUCKET ? sortedBucket(other, from, to) : null;
    for (let n = from; n < to; n++) {
      const j = order ? order[n - from] : n;
      const first = firstWithSameEnd(other, order, from, n, j);
      if (first < 0) continue;
      if (state[first] === 0) {
        if (bends(normals, face[first], face[j], limit)) {
          state[j] = 3;
          lines += 1;
        } else state[j] = 2;
        state[first] = 1;
      } else state[j] = 2;
    }
    for (let n = from; n < to; n++) if (state[n] === 0) lines += 1;
  }
  const pairs = new Uint32Array(lines * 2);
  let next = 0;
  for (let v = 0; v < vertexCount; v++) {
    for (let n = starts[v]; n < starts[v + 1]; n++) {
      if (state[n] !== 0 && state[n] !== 3) continue;
      pairs[next++] = v;
      pairs[next++] = other[n];
    }
  }
  for (const array of [starts, other, face, state]) freeBuffer(array.buffer);
  return pairs;
}

// Buckets longer than this (a fan of many triangles around one vertex) are sorted by their other
// end instead of being searched side by side.
const LONG_BUCKET = 32;

// The bucket's sides ordered by their other end, then by their place in the bucket.
function sortedBucket(other, from, to) {
  const order = new Int32Array(to - from);
  for (let n = 0; n < order.length; n++) order[n] = from + n;
  return order.sort((p, q) => other[p] - other[q] || p - q);
}

// The first side before the `n`-th of its bucket that ends where side `j` ends, or -1.
function firstWithSameEnd(other, order, from, n, j) {
  if (order) {
    const previous = n > from ? order[n - from - 1] : -1;
    if (previous < 0 || other[previous] !== other[j]) return -1;
    let first = n - from - 1;
    while (first > 0 && other[order[first - 1]] === other[j]) first -= 1;
    return order[first];
  }
  for (let i = from; i < n; i++) if (other[i] === other[j]) return i;
  return -1;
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
