// The common case of an OBJ file, vertices and faces only, as one geometry, on the page or in the
// worker alike. Its faces are drawn flat, with positions only, as STL's are (see
// default-material.js).
import { BufferAttribute, BufferGeometry } from "three";
import { freeBuffer } from "../../free-memory.js";
import { scanSimpleObj } from "./obj-scanner.js";

// The geometry of an OBJ file of only vertices and faces, or null when the file needs the full
// OBJ loader. A file of vertices alone gives its points, marked `userData.points`.
export function simpleObjGeometry(buffer) {
  const arrays = scanSimpleObj(new Uint8Array(buffer));
  if (!arrays) return null;
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(arrays.positions, 3));
  if (arrays.normals) freeBuffer(arrays.normals.buffer);
  else geometry.userData.points = true;
  return geometry;
}
