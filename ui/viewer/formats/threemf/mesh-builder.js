// Builds the meshes of a mesh object, one per resource its triangles use: base materials,
// texture groups, colour groups or the default material.
import {
  BufferAttribute,
  BufferGeometry,
  ClampToEdgeWrapping,
  Float32BufferAttribute,
  Group,
  LinearFilter,
  LinearMipmapLinearFilter,
  Loader,
  Mesh,
  MeshPhongMaterial,
  MeshStandardMaterial,
  MirroredRepeatWrapping,
  NearestFilter,
  RepeatWrapping,
  SRGBColorSpace,
} from "three";
import { NO_PROPERTY } from "./vertex-scan.js";

// What was built from `source` before, or what `build` makes of it now.
export function built(source, build) {
  if (source.build === undefined) source.build = build();
  return source.build;
}

export function buildMeshGroup(object, context) {
  const group = new Group();
  const { triangles } = object.mesh;
  const { pids, pidNames } = triangles;
  const byResource = groupTriangles(triangles, pids === null, (t) =>
    String((pids !== null && pids[t] >= 0 ? pidNames[pids[t]] : object.pid) ?? "default"),
  );
  const meshes = [];
  for (const resourceId of Object.keys(byResource)) {
    const list = byResource[resourceId];
    const resources = context.model.resources;
    if (resources.texture2dgroup[resourceId] !== undefined) {
      meshes.push(buildTexturedMesh(resources.texture2dgroup[resourceId], list, object, context));
    } else if (resources.basematerials[resourceId] !== undefined) {
      meshes.push(
        ...buildMaterialMeshes(resources.basematerials[resourceId], list, object, context),
      );
    } else if (resources.colorgroup[resourceId] !== undefined) {
      meshes.push(buildColouredMesh(resources.colorgroup[resourceId], list, object));
    } else if (resourceId === "default") {
      meshes.push(buildDefaultMesh(object.mesh));
    } else {
      console.error("THREE.3MFLoader: Unsupported resource type.");
    }
  }
  for (const mesh of meshes) {
    if (object.name) mesh.name = object.name;
    group.add(mesh);
  }
  return group;
}

// The triangles by the key `keyOf` gives each, in a plain record whose keys keep the record's own
// order; a key that every triangle shares holds null, meaning all of them. `shared` tells
// beforehand that they all share one.
function groupTriangles(triangles, shared, keyOf) {
  const grouped = {};
  if (triangles.count === 0) return grouped;
  const first = keyOf(0);
  let uniform = true;
  for (let t = 1; t < triangles.count && uniform && !shared; t++) uniform = keyOf(t) === first;
  if (uniform && grouped[first] === undefined) {
    grouped[first] = null;
    return grouped;
  }
  for (let t = 0; t < triangles.count; t++) {
    const key = keyOf(t);
    if (grouped[key] === undefined) grouped[key] = [];
    grouped[key].push(t);
  }
  return grouped;
}

// The triangle numbers of a group's `list`, or all of them for null.
function eachTriangle(triangles, list, visit) {
  if (list === null) for (let t = 0; t < triangles.count; t++) visit(t);
  else for (const t of list) visit(t);
}

// Positions of separate triangles: three corners each, read through the raw indices, so an
// index past the vertices reads as no number.
function cornerPositions(mesh, list, count) {
  const { vertices, triangles } = mesh;
  const indices = triangles.raw ?? triangles.indices;
  const positions = new Float32Array(9 * count);
  let at = 0;
  eachTriangle(triangles, list, (t) => {
    for (let corner = 0; corner < 3; corner++) {
      const vertex = indices[3 * t + corner];
      positions[at++] = vertices[vertex * 3];
      positions[at++] = vertices[vertex * 3 + 1];
      positions[at++] = vertices[vertex * 3 + 2];
    }
  });
  return positions;
}

// A geometry of separate triangles holding their corners' positions.
function cornerGeometry(mesh, list, count) {
  const geometry = new BufferGeometry();
  geometry.setAttribute(
    "position",
    new Float32BufferAttribute(cornerPositions(mesh, list, count), 3),
  );
  return geometry;
}

function countOf(triangles, list) {
  return list === null ? triangles.count : list.length;
}

// The property index of a triangle's corner, or undefined for none.
function cornerProperty(triangles, t, corner) {
  const value = triangles.corners?.[3 * t + corner];
  return value === undefined || value === NO_PROPERTY ? undefined : value;
}

function buildMaterialMeshes(basematerials, list, object, context) {
  const { triangles } = object.mesh;
  const byMaterial = {};
  eachTriangle(triangles, list, (t) => {
    const index = cornerProperty(triangles, t, 0) ?? object.pindex;
    if (byMaterial[index] === undefined) byMaterial[index] = [];
    byMaterial[index].push(t);
  });
  return Object.keys(byMaterial).map((materialIndex) => {
    const material = built(basematerials.basematerials[materialIndex], () =>
      buildBaseMaterial(basematerials.basematerials[materialIndex], context.model),
    );
    const subset = byMaterial[materialIndex];
    return new Mesh(cornerGeometry(object.mesh, subset, subset.length), material);
  });
}

function buildBaseMaterial(base, model) {
  const metallic = model.resources.pbmetallicdisplayproperties;
  const id = base.displaypropertiesid;
  let material;
  if (id !== null && metallic[id] !== undefined) {
    const properties = metallic[id].data[base.index];
    material = new MeshStandardMaterial({
      flatShading: true,
      roughness: properties.roughness,
      metalness: properties.metallicness,
    });
  } else {
    material = new MeshPhongMaterial({ flatShading: true });
  }
  material.name = base.name;
  // "#RRGGBB" or "#RRGGBBAA".
  const colour = base.displaycolor;
  material.color.setStyle(colour.substring(0, 7), SRGBColorSpace);
  if (colour.length === 9) {
    material.opacity = parseInt(colour.charAt(7) + colour.charAt(8), 16) / 255;
  }
  return material;
}

function buildTexturedMesh(group, list, object, context) {
  const { triangles } = object.mesh;
  const count = countOf(triangles, list);
  const uvs = group.uvs;
  const uvData = new Float32Array(6 * count);
  let at = 0;
  eachTriangle(triangles, list, (t) => {
    for (let corner = 0; corner < 3; corner++) {
      const property = cornerProperty(triangles, t, corner);
      uvData[at++] = uvs[property * 2];
      uvData[at++] = uvs[property * 2 + 1];
    }
  });
  const geometry = cornerGeometry(object.mesh, list, count);
  geometry.setAttribute("uv", new Float32BufferAttribute(uvData, 2));
  const texture = built(group, () => buildTexture(group, context));
  return new Mesh(geometry, new MeshPhongMaterial({ map: texture, flatShading: true }));
}

const WRAPPING = {
  wrap: RepeatWrapping,
  mirror: MirroredRepeatWrapping,
  none: ClampToEdgeWrapping,
  clamp: ClampToEdgeWrapping,
};
const FILTERS = {
  auto: [LinearFilter, LinearMipmapLinearFilter],
  linear: [LinearFilter, LinearFilter],
  nearest: [NearestFilter, NearestFilter],
};

function buildTexture(group, context) {
  const texture2d = context.model.resources.texture2d[group.texid];
  if (!texture2d) return null;
  const blob = new Blob([context.textureData[texture2d.path]], { type: texture2d.contenttype });
  const url = URL.createObjectURL(blob);
  const texture = context.textureLoader.load(url, () => URL.revokeObjectURL(url));
  texture.colorSpace = SRGBColorSpace;
  texture.wrapS = Object.hasOwn(WRAPPING, texture2d.tilestyleu)
    ? WRAPPING[texture2d.tilestyleu]
    : RepeatWrapping;
  texture.wrapT = Object.hasOwn(WRAPPING, texture2d.tilestylev)
    ? WRAPPING[texture2d.tilestylev]
    : RepeatWrapping;
  const [magFilter, minFilter] = Object.hasOwn(FILTERS, texture2d.filter)
    ? FILTERS[texture2d.filter]
    : FILTERS.auto;
  texture.magFilter = magFilter;
  texture.minFilter = minFilter;
  return texture;
}

function buildColouredMesh(colourGroup, list, object) {
  const { triangles } = object.mesh;
  const count = countOf(triangles, list);
  const colours = colourGroup.colors;
  const colourData = new Float32Array(9 * count);
  let at = 0;
  eachTriangle(triangles, list, (t) => {
    const p1 = cornerProperty(triangles, t, 0) ?? object.pindex;
    const corners = [
      p1,
      cornerProperty(triangles, t, 1) ?? p1,
      cornerProperty(triangles, t, 2) ?? p1,
    ];
    for (const property of corners) {
      colourData[at++] = colours[property * 3];
      colourData[at++] = colours[property * 3 + 1];
      colourData[at++] = colours[property * 3 + 2];
    }
  });
  const geometry = cornerGeometry(object.mesh, list, count);
  geometry.setAttribute("color", new Float32BufferAttribute(colourData, 3));
  return new Mesh(geometry, new MeshPhongMaterial({ vertexColors: true, flatShading: true }));
}

function buildDefaultMesh(mesh) {
  const geometry = new BufferGeometry();
  geometry.setIndex(new BufferAttribute(mesh.triangles.indices, 1));
  geometry.setAttribute("position", new BufferAttribute(mesh.vertices, 3));
  const material = new MeshPhongMaterial({
    name: Loader.DEFAULT_MATERIAL_NAME,
    color: 0xffffff,
    flatShading: true,
  });
  return new Mesh(geometry, material);
}
