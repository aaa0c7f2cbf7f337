// Surface area and enclosed volume of triangle meshes, in the model's own units. Plain arrays in,
// plain numbers out, so the same code runs on the page and in a worker.
//
// A mesh is { positions, index, matrix }: positions as x, y, z triples, index as three vertex
// numbers per triangle (or null for a triangle soup, as STL files are), matrix the 16 numbers of
// a column-major transform into the model's axes (or null for none).
//
// Volume is only defined for a closed mesh: every edge shared by exactly two triangles that run
// it in opposite directions. Vertices at one place are joined first, because formats repeat a
// corner once per triangle (STL) or per normal (OBJ, glTF seams).

// Returns { area, volume }, volume null unless every mesh is closed.
export function measureMeshes(meshes) {
  let area = 0;
  let volume = 0;
  let closed = meshes.length > 0;
  for (const mesh of meshes) {
    const triangles = triangleCorners(mesh);
    const sums = sumTriangles(mesh.positions, triangles, mesh.matrix);
    area += sums.area;
    if (closed && isClosed(weldedCorners(mesh.positions, triangles))) {
      // A mirroring transform turns the mesh inside out; the size enclosed stays the same.
      volume += Math.abs(sums.volume);
    } else {
      closed = false;
    }
  }
  return { area, volume: closed ? volume : null };
}

export function triangleCount(mesh) {
  return mesh.index ? Math.floor(mesh.index.length / 3) : Math.floor(mesh.positions.length / 9);
}

// The vertex number of every triangle corner.
function triangleCorners({ positions, index }) {
  if (index)
    return index.length % 3 === 0 ? index : index.subarray(0, index.length - (index.length % 3));
  const corners = new Uint32Array(Math.floor(positions.length / 9) * 3);
  for (let i = 0; i < corners.length; i++) corners[i] = i;
  return corners;
}

function sumTriangles(positions, corners, matrix) {
  const m = matrix ?? [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
  const point = (vertex, out) => {
    const x = positions[vertex * 3];
    const y = positions[vertex * 3 + 1];
    const z = positions[vertex * 3 + 2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
  };
  const a = [0, 0, 0];
  const b = [0, 0, 0];
  const c = [0, 0, 0];
  let area = 0;
  let volume = 0;
  for (let t = 0; t < corners.length; t += 3) {
    point(corners[t], a);
    point(corners[t + 1], b);
    point(corners[t + 2], c);
    const ux = b[0] - a[0];
    const uy = b[1] - a[1];
    const uz = b[2] - a[2];
    const vx = c[0] - a[0];
    const vy = c[1] - a[1];
    const vz = c[2] - a[2];
    const nx = uy * vz - uz * vy;
    const ny = uz * vx - ux * vz;
    const nz = ux * vy - uy * vx;
    area += Math.sqrt(nx * nx + ny * ny + nz * nz) / 2;
    // The signed volume of the tetrahedron from the origin; over a closed surface they add up
    // to the volume inside.
    volume +=
      (a[0] * (b[1] * c[2] - b[2] * c[1]) +
        a[1] * (b[2] * c[0] - b[0] * c[2]) +
        a[2] * (b[0] * c[1] - b[1] * c[0])) /
      6;
  }
  return { area, volume };
}

// How near two vertices must be, as a share of the mesh's largest coordinate, to count as one
// place. Exporters that split a surface along a seam (for its normals or texture coordinates) may
// write the two copies of a seam vertex a rounding error apart: a sphere's seam at an angle of 2π
// lands about 1e-16 of its radius away from the copy at 0. Float32 coordinates themselves hold
// about 7 digits, so vertices a millionth of the model's size apart are meant to be one.
const WELD_SHARE = 1e-6;
// Vertices are looked up in a grid of cells this many times the welding distance: one near a
// cell's side is also looked for in the cell next to it.
const CELL_SPAN = 16;

// Replaces each corner's vertex number by the number of the first vertex at the same place, to
// within the welding distance.
export function weldedCorners(positions, corners) {
  const count = Math.floor(positions.length / 3);
  let largest = 0;
  for (let i = 0; i < count * 3; i++) {
    const size = Math.abs(positions[i]);
    if (size > largest) largest = size;
  }
  const reach = largest * WELD_SHARE;
  const cellSize = reach * CELL_SPAN;
  const toCell = cellSize > 0 ? (value) => Math.round(value / cellSize) : () => 0;
  const near = (a, b) => Math.abs(a - b) <= reach;

  let size = 1;
  while (size < count * 2) size *= 2;
  const table = new Int32Array(size).fill(-1);
  const cells = new Int32Array(count * 3);
  const first = new Uint32Array(count);
  const slotOf = (x, y, z) =>
    (Math.imul(x, 73856093) ^ Math.imul(y, 19349663) ^ Math.imul(z, 83492791)) & (size - 1);

  // The vertex already at (px, py, pz) among those of cell (x, y, z), or -1.
  const findIn = (x, y, z, px, py, pz) => {
    for (let slot = slotOf(x, y, z); ; slot = (slot + 1) & (size - 1)) {
      const held = table[slot];
      if (held < 0) return -1;
      const at = held * 3;
      if (cells[at] !== x || cells[at + 1] !== y || cells[at + 2] !== z) continue;
      if (near(positions[at], px) && near(positions[at + 1], py) && near(positions[at + 2], pz))
        return held;
    }
  };
  // The cells next to `cell` on the side of `value` when it lies within reach of that side.
  const sides = (value, cell) => {
    const offset = value / cellSize - cell;
    const edge = 0.5 - 1 / CELL_SPAN;
    if (cellSize > 0 && offset > edge) return [0, 1];
    if (cellSize > 0 && offset < -edge) return [0, -1];
    return [0];
  };

  for (let v = 0; v < count; v++) {
    const px = positions[v * 3];
    const py = positions[v * 3 + 1];
    const pz = positions[v * 3 + 2];
    const x = toCell(px);
    const y = toCell(py);
    const z = toCell(pz);
    let found = findIn(x, y, z, px, py, pz);
    if (found < 0) {
      search: for (const dx of sides(px, x))
        for (const dy of sides(py, y))
          for (const dz of sides(pz, z)) {
            if (dx === 0 && dy === 0 && dz === 0) continue;
            found = findIn(x + dx, y + dy, z + dz, px, py, pz);
            if (found >= 0) break search;
          }
    }
    if (found >= 0) {
      first[v] = found;
      continue;
    }
    first[v] = v;
    cells[v * 3] = x;
    cells[v * 3 + 1] = y;
    cells[v * 3 + 2] = z;
    let slot = slotOf(x, y, z);
    while (table[slot] >= 0) slot = (slot + 1) & (size - 1);
    table[slot] = v;
  }
  const welded = new Uint32Array(corners.length);
  for (let i = 0; i < corners.length; i++) welded[i] = first[corners[i]];
  return welded;
}

// Each edge becomes one number: the pair of vertex numbers, lower first, times two, plus one
// when the triangle runs it from the higher to the lower. Sorted, a closed mesh shows every pair
// exactly twice, once each way: k, k + 1 at every even place.
export function isClosed(corners) {
  let vertexCount = 0;
  for (let i = 0; i < corners.length; i++) vertexCount = Math.max(vertexCount, corners[i] + 1);
  const edges = new Float64Array(corners.length);
  let length = 0;
  for (let t = 0; t + 2 < corners.length; t += 3) {
    const a = corners[t];
    const b = corners[t + 1];
    const c = corners[t + 2];
    // A triangle with two corners at one place has no area and joins nothing.
    if (a === b || b === c || a === c) continue;
    edges[length++] = edgeKey(a, b, vertexCount);
    edges[length++] = edgeKey(b, c, vertexCount);
    edges[length++] = edgeKey(c, a, vertexCount);
  }
  if (length === 0) return false;
  const sorted = edges.subarray(0, length).sort();
  for (let i = 0; i < length; i += 2) {
    const key = sorted[i];
    if (key % 2 !== 0 || sorted[i + 1] !== key + 1) return false;
  }
  return true;
}

function edgeKey(from, to, vertexCount) {
  return from < to ? (from * vertexCount + to) * 2 : (to * vertexCount + from) * 2 + 1;
}
