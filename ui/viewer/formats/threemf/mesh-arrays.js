// A mesh's vertex and triangle lists, taken from the scanned lists or read from the elements,
// several lists of one mesh joined into one.
import { NO_PROPERTY } from "./vertex-scan.js";

// The mesh's vertices (Float32Array) and triangles: every "vertex" in a "vertices" element
// below the mesh node and every "triangle" in a "triangles" element, in document order.
export function readMesh(meshNode, lists) {
  if (lists === null) return readMeshElements(meshNode);
  const listsIn = (selector) =>
    [...meshNode.querySelectorAll(selector)].map((element) => {
      const list = lists.byElement.get(element);
      // An object nested in another is read again for the outer one; each reading gets arrays
      // of its own, so that freeing one geometry's arrays never empties another's.
      if (lists.used.has(list)) return copyTriangleList(list);
      lists.used.add(list);
      return list;
    });
  const vertexLists = listsIn("vertices");
  return {
    vertices: vertexLists.length === 1 ? vertexLists[0] : joinArrays(vertexLists, Float32Array),
    triangles: joinTriangleLists(listsIn("triangles")),
  };
}

function copyTriangleList(list) {
  if (list instanceof Float32Array) return list.slice();
  return {
    ...list,
    indices: list.indices.slice(),
    corners: list.corners?.slice() ?? null,
    pids: list.pids?.slice() ?? null,
  };
}

// The same record read from the elements, for a part the scan does not take.
function readMeshElements(meshNode) {
  const vertexNodes = meshNode.querySelectorAll("vertices vertex");
  const vertices = new Float32Array(3 * vertexNodes.length);
  vertexNodes.forEach((node, i) => {
    vertices[3 * i] = parseFloat(node.getAttribute("x"));
    vertices[3 * i + 1] = parseFloat(node.getAttribute("y"));
    vertices[3 * i + 2] = parseFloat(node.getAttribute("z"));
  });
  const triangleNodes = meshNode.querySelectorAll("triangles triangle");
  const count = triangleNodes.length;
  const raw = new Float64Array(3 * count);
  const corners = new Float64Array(3 * count).fill(NO_PROPERTY);
  const pids = new Int32Array(count).fill(-1);
  const pidNames = [];
  triangleNodes.forEach((node, i) => {
    for (let corner = 0; corner < 3; corner++) {
      raw[3 * i + corner] = parseInt(node.getAttribute(`v${corner + 1}`), 10);
      const property = node.getAttribute(`p${corner + 1}`);
      if (property) corners[3 * i + corner] = parseInt(property, 10);
    }
    const pid = node.getAttribute("pid");
    if (pid) {
      if (!pidNames.includes(pid)) pidNames.push(pid);
      pids[i] = pidNames.indexOf(pid);
    }
  });
  return {
    vertices,
    triangles: { count, indices: new Uint32Array(raw), raw, corners, pids, pidNames },
  };
}

function joinArrays(arrays, Type) {
  const joined = new Type(arrays.reduce((sum, array) => sum + array.length, 0));
  let offset = 0;
  for (const array of arrays) {
    joined.set(array, offset);
    offset += array.length;
  }
  return joined;
}

// One triangle record of several; pid numbers are renumbered into one table of names.
function joinTriangleLists(lists) {
  if (lists.length === 1) return lists[0];
  const count = lists.reduce((sum, list) => sum + list.count, 0);
  const pidNames = [];
  const pids = lists.some((list) => list.pids) ? new Int32Array(count).fill(-1) : null;
  const corners = lists.some((list) => list.corners)
    ? new Float64Array(3 * count).fill(NO_PROPERTY)
    : null;
  const raw = lists.some((list) => list.raw) ? new Float64Array(3 * count) : null;
  let offset = 0;
  for (const list of lists) {
    if (list.corners) corners.set(list.corners, 3 * offset);
    if (raw) raw.set(list.raw ?? list.indices, 3 * offset);
    if (list.pids) {
      for (let i = 0; i < list.count; i++) {
        const name = list.pidNames[list.pids[i]];
        if (name === undefined) continue;
        if (!pidNames.includes(name)) pidNames.push(name);
        pids[offset + i] = pidNames.indexOf(name);
      }
    }
    offset += list.count;
  }
  return {
    count,
    indices: joinArrays(
      lists.map((list) => list.indices),
      Uint32Array,
    ),
    raw,
    corners,
    pids,
    pidNames,
  };
}
