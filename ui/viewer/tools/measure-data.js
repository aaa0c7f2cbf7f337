// Gathers what measuring a part needs from its meshes as plain arrays: copies of the positions
// and indices, and each mesh's transform into the file's own axes. The copies may go to a worker
// and the shown geometry keeps its own.
import { Matrix4 } from "three";
import { fileFrameOf } from "../formats/orientation.js";
import { packedPositions } from "../packed-positions.js";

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

// Positions of their own, since they are handed to the measuring worker.
function plainPositions(attribute) {
  const positions = packedPositions(attribute);
  return positions === attribute.array ? positions.slice(0, attribute.count * 3) : positions;
}
