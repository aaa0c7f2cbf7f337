// An STL file as one geometry, on the page or in the worker alike. Its faces are drawn flat, each
// with the normal of its own triangle: the geometry carries positions only, and the material
// derives each face's normal from them (see default-material.js). A normal array would double
// what is kept and sent to the GPU. The loader comes in from the caller, which loads it its own way.
import { freeBuffer } from "../../free-memory.js";
import { checkStl } from "./stl-check.js";

export function stlGeometry(buffer, STLLoader) {
  checkStl(buffer);
  const geometry = new STLLoader().parse(buffer);
  // The file's facet normals are often wrong or zero; the faces' own are drawn instead.
  const normals = geometry.getAttribute("normal");
  if (normals) {
    geometry.deleteAttribute("normal");
    freeBuffer(normals.array.buffer);
  }
  return geometry;
}
