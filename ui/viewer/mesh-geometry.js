// The files of the simple formats (STL, PLY, the common case of OBJ) as one geometry each: the
// part of their import that needs neither the page nor a scene, so that a worker can run it as
// well as the page. The loaders come in from the caller, which loads them its own way.
import { BufferAttribute, BufferGeometry } from "three";
import { scanSimpleObj } from "./obj-scanner.js";
import { checkPly } from "./ply-check.js";

export function stlGeometry(buffer, STLLoader) {
  const geometry = new STLLoader().parse(buffer);
  geometry.computeVertexNormals();
  return geometry;
}

export function plyGeometry(buffer, PLYLoader) {
  checkPly(new Uint8Array(buffer));
  const geometry = new PLYLoader().parse(buffer);
  geometry.computeVertexNormals();
  return geometry;
}

// The geometry of an OBJ file of only vertices and faces, or null when the file needs the full
// OBJ loader.
export function simpleObjGeometry(buffer) {
  const arrays = scanSimpleObj(new Uint8Array(buffer));
  if (!arrays) return null;
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(arrays.positions, 3));
  geometry.setAttribute("normal", new BufferAttribute(arrays.normals, 3));
  return geometry;
}
