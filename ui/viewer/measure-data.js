// Gathers what measuring a part needs from its meshes as plain arrays: copies of the positions
// and indices, and each mesh's transform into the file's own axes. The copies may go to a worker
// and the shown geometry keeps its own.
import { Matrix4 } from "three";
import { fileFrameOf } from "./orientation.js";

// Returns the meshes of `object` (a part, framed or not) for measureMeshes.
export function collectMeshData(object) {
  object.updateWorldMatrix(true, true);
  const toFile = new Matrix4().copy(fileFrameOf(object).matrixWorld).invert();
  const meshes = [];
  object.traverse((node) => {
    const position = node.isMesh ? node.geometry?.getAttribute("position") : undefined;
    if (!position || position.count === 0) return;
    const matrix = new Matrix4().multiplyMatrices(toFile, node.matrixWorld);
    const index = node.geometry.index;
    meshes.push({
      positions: plainPositions(position),
      index: index ? Uint32Array.from(index.array) : null,
      matrix: matrix.toArray(),
    });
  });
  return meshes;
}

// Positions as a packed Float32Array of x, y, z, whatever the attribute's layout (interleaved,
// quantised and normalised integers).
function plainPositions(attribute) {
  const packed =
    !attribute.isInterleavedBufferAttribute &&
    !attribute.normalized &&
    attribute.itemSize === 3 &&
    attribute.array instanceof Float32Array;
  if (packed) return attribute.array.slice(0, attribute.count * 3);
  const positions = new Float32Array(attribute.count * 3);
  for (let i = 0; i < attribute.count; i++) {
    positions[i * 3] = attribute.getX(i);
    positions[i * 3 + 1] = attribute.getY(i);
    positions[i * 3 + 2] = attribute.getZ(i);
  }
  return positions;
}
