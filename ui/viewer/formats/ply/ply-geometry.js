// A PLY file as one geometry, on the page or in the worker alike. The loader comes in from the
// caller, which loads it its own way.
import { checkPly } from "./ply-check.js";

export function plyGeometry(buffer, PLYLoader) {
  checkPly(new Uint8Array(buffer));
  const geometry = new PLYLoader().parse(buffer);
  geometry.computeVertexNormals();
  return geometry;
}
