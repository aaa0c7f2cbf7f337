// A PLY file as one geometry, on the page or in the worker alike. A file without faces is a point
// cloud, marked `userData.points`, since the geometry alone does not tell: the loader hands faces
// of their own colours back without an index too. The loader comes in from the caller, which
// loads it its own way.
import { checkPly } from "./ply-check.js";
import { binaryPlyPoints } from "./ply-points.js";

export function plyGeometry(buffer, PLYLoader) {
  const header = checkPly(new Uint8Array(buffer));
  const hasFaces = header.elements.some((element) => element.name === "face" && element.count > 0);
  const geometry = (!hasFaces && binaryPlyPoints(buffer, header)) || new PLYLoader().parse(buffer);
  if (hasFaces) {
    geometry.computeVertexNormals();
  } else {
    // Points are drawn without light, so they need no normals.
    geometry.userData.points = true;
  }
  return geometry;
}
