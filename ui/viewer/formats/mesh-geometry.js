// The files of the simple formats (STL, PLY, the common case of OBJ) as one geometry each: the
// part of their import that needs neither the page nor a scene, so that a worker can run it as
// well as the page. The loaders come in from the caller, which loads them its own way.
//
// STL and plain OBJ faces are drawn flat, each with the normal of its own triangle: their
// geometries carry positions only, and their material derives each face's normal from them (see
// default-material.js). A normal array would double what is kept and sent to the GPU.
import { BufferAttribute, BufferGeometry } from "three";
import { freeBuffer } from "../free-memory.js";
import { scanSimpleObj } from "./obj-scanner.js";
import { checkPly } from "./ply-check.js";
import { checkStl } from "./stl-check.js";

export function stlGeometry(buffer, STLLoader) {
  checkStl(buffer);
  const geometry = new STLLoader().parse(buffer);
  // The file's facet normals are often wrong or zero; the faces' own are drawn instead.
  dropNormals(geometry);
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
  freeBuffer(arrays.normals.buffer);
  return geometry;
}

function dropNormals(geometry) {
  const normals = geometry.getAttribute("normal");
  if (!normals) return;
  geometry.deleteAttribute("normal");
  freeBuffer(normals.array.buffer);
}
