// The scene objects of a CAD file's records (cad-records.js): one group per part, named as the
// file names it, holding a mesh per tessellated shape in the file's colours (the default model
// colour where the file gives none), faces of a colour of their own drawn in it.
import {
  BufferAttribute,
  BufferGeometry,
  Group,
  Mesh,
  MeshStandardMaterial,
  SRGBColorSpace,
} from "three";
import { createDefaultMaterial } from "../default-material.js";

export function cadObjectsOf(parts) {
  // One material per colour, shared by every shape of the file that carries it.
  const materials = new Map();
  const materialOf = (colour) => {
    if (colour === null) return createDefaultMaterial();
    const key = colour.join(" ");
    if (!materials.has(key)) {
      const material = new MeshStandardMaterial({ roughness: 0.56, metalness: 0.08 });
      material.color.setRGB(colour[0], colour[1], colour[2], SRGBColorSpace);
      materials.set(key, material);
    }
    return materials.get(key);
  };
  return parts.map((part) => {
    const group = new Group();
    group.name = part.name;
    for (const record of part.meshes) group.add(meshOf(record, materialOf));
    return group;
  });
}

function meshOf({ name, colour, positions, normals, index, faces }, materialOf) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(positions, 3));
  if (normals) geometry.setAttribute("normal", new BufferAttribute(normals, 3));
  geometry.setIndex(new BufferAttribute(index, 1));
  if (!normals) geometry.computeVertexNormals();
  const material = materialOf(colour);
  let mesh;
  if (faces.length === 0) {
    mesh = new Mesh(geometry, material);
  } else {
    // The shape's own colour for the triangles between the coloured faces, each face's for its own.
    const palette = [material, ...faces.map((face) => materialOf(face.colour))];
    const triangles = index.length / 3;
    let next = 0;
    const ordered = [...faces.keys()].sort((a, b) => faces[a].first - faces[b].first);
    for (const i of ordered) {
      const { first, last } = faces[i];
      if (first > next) geometry.addGroup(next * 3, (first - next) * 3, 0);
      geometry.addGroup(first * 3, (last - first + 1) * 3, i + 1);
      next = last + 1;
    }
    if (next < triangles) geometry.addGroup(next * 3, (triangles - next) * 3, 0);
    mesh = new Mesh(geometry, palette);
  }
  mesh.name = name;
  return mesh;
}
