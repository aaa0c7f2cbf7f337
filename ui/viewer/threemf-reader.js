// Builds the three.js group of an unzipped 3MF package: one child per build item, each a copy of
// its object (a group of meshes, or of its components' copies) placed by the item's transform.
// The result matches what three.js's 3MF parser makes of the same package, quirks included
// (which parts it reads, how ids are shared across parts, which colours and materials it
// builds, where it throws), since the rest of the viewer and the user's files rely on it. The
// difference is the work: the vertex and triangle lists are scanned from the bytes into typed
// arrays (threemf-mesh-scan.js) and only the rest of each model part goes through the XML parser.
import {
  BufferAttribute,
  BufferGeometry,
  ClampToEdgeWrapping,
  Color,
  Float32BufferAttribute,
  Group,
  LinearFilter,
  LinearMipmapLinearFilter,
  Loader,
  Matrix4,
  Mesh,
  MeshPhongMaterial,
  MeshStandardMaterial,
  MirroredRepeatWrapping,
  NearestFilter,
  RepeatWrapping,
  SRGBColorSpace,
  TextureLoader,
} from "three";
import { NO_PROPERTY, scanMeshLists } from "./threemf-mesh-scan.js";

const RELATIONSHIPS = /_rels\/.rels$/;
const MODEL_RELATIONSHIPS = /3D\/_rels\/.*\.model\.rels$/;
const MODEL_PART = /^3D\/.*\.model$/;
const TEXTURE_PART = /^3D\/Textures?\/.*/;

// Reads the package `entries` (name → bytes, in archive order). `scanned` may hold the scans of
// model parts made earlier (name → result of scanMeshLists), say in a worker; parts without one
// are scanned here. Textures load through `manager` after this returns.
export function readThreeMf(entries, manager, scanned = {}) {
  const textureLoader = new TextureLoader(manager);
  const data = readDocuments(entries, scanned);
  const objects = buildObjects(data, textureLoader);
  return buildItems(objects, data);
}

function readDocuments(entries, scanned) {
  let relationshipsName;
  let modelRelationshipsName;
  const modelNames = [];
  const textureNames = [];
  for (const name in entries) {
    if (RELATIONSHIPS.test(name)) relationshipsName = name;
    else if (MODEL_RELATIONSHIPS.test(name)) modelRelationshipsName = name;
    else if (MODEL_PART.test(name)) modelNames.push(name);
    else if (TEXTURE_PART.test(name)) textureNames.push(name);
  }
  if (relationshipsName === undefined) {
    throw new Error("THREE.ThreeMFLoader: Cannot find relationship file `rels` in 3MF archive.");
  }
  const decoder = new TextDecoder();
  const model = {};
  for (const name of modelNames) {
    const { document, lists } = parseModelPart(entries[name], scanned[name], decoder);
    if (document.documentElement.nodeName.toLowerCase() !== "model") {
      console.error("THREE.3MFLoader: Error loading 3MF - no 3MF document found: ", name);
    }
    const modelNode = document.querySelector("model");
    // Read for the error a document without a model element gives.
    void modelNode.attributes;
    model[name] = readModelNode(modelNode, lists);
  }
  const textures = {};
  for (const name of textureNames) textures[name] = exactBuffer(entries[name]);
  return {
    relationships: readRelationships(decoder.decode(entries[relationshipsName])),
    modelRelationships:
      modelRelationshipsName === undefined
        ? undefined
        : readRelationships(decoder.decode(entries[modelRelationshipsName])),
    model,
    textures,
  };
}

// The part's document, and where its lists were scanned, `lists` to find them by element. A part
// whose lists are not in the plain form, or whose emptied text the parser does not read cleanly,
// is parsed whole and its lists read from the elements.
function parseModelPart(bytes, scan, decoder) {
  const lists = scan === undefined ? scanMeshLists(bytes) : scan;
  if (lists !== null) {
    const document = parseXml(lists.text);
    const located = locateLists(document, lists);
    if (located !== null) return { document, lists: located };
  }
  return { document: parseXml(decoder.decode(bytes)), lists: null };
}

function parseXml(text) {
  return new DOMParser().parseFromString(text, "application/xml");
}

// Pairs the emptied elements with their lists, both in document order; null when the document
// holds a parse error or the counts differ.
function locateLists(document, lists) {
  if (document.getElementsByTagName("parsererror").length > 0) return null;
  const vertices = document.getElementsByTagName("vertices");
  const triangles = document.getElementsByTagName("triangles");
  if (
    vertices.length !== lists.vertexLists.length ||
    triangles.length !== lists.triangleLists.length
  ) {
    return null;
  }
  const byElement = new Map();
  for (let i = 0; i < vertices.length; i++) byElement.set(vertices[i], lists.vertexLists[i]);
  for (let i = 0; i < triangles.length; i++) byElement.set(triangles[i], lists.triangleLists[i]);
  return { byElement, used: new Set() };
}

function readRelationships(text) {
  return [...parseXml(text).querySelectorAll("Relationship")].map((element) => ({
    target: element.getAttribute("Target"),
    id: element.getAttribute("Id"),
    type: element.getAttribute("Type"),
  }));
}

function readModelNode(modelNode, lists) {
  const model = {};
  const resourcesNode = modelNode.querySelector("resources");
  if (resourcesNode) model.resources = readResources(resourcesNode, lists);
  const buildNode = modelNode.querySelector("build");
  if (buildNode) {
    model.build = [...buildNode.querySelectorAll("item")].map(readPlacement);
  }
  return model;
}

// Each kind of resource in a plain record by id, where a later one replaces an earlier one.
function readResources(resourcesNode, lists) {
  const byId = (selector, read) => {
    const table = {};
    for (const node of resourcesNode.querySelectorAll(selector)) {
      const resource = read(node, lists);
      table[resource.id] = resource;
    }
    return table;
  };
  return {
    basematerials: byId("basematerials", readBaseMaterials),
    texture2d: byId("texture2d", (node) => ({
      id: node.getAttribute("id"),
      path: node.getAttribute("path"),
      contenttype: node.getAttribute("contenttype"),
      tilestyleu: node.getAttribute("tilestyleu"),
      tilestylev: node.getAttribute("tilestylev"),
      filter: node.getAttribute("filter"),
    })),
    colorgroup: byId("colorgroup", readColourGroup),
    pbmetallicdisplayproperties: byId("pbmetallicdisplayproperties", readMetallicProperties),
    texture2dgroup: byId("texture2dgroup", readTextureGroup),
    object: byId("object", readObject),
  };
}

function readBaseMaterials(node) {
  return {
    id: node.getAttribute("id"),
    basematerials: [...node.querySelectorAll("base")].map((base, index) => ({
      name: base.getAttribute("name"),
      displaycolor: base.getAttribute("displaycolor"),
      displaypropertiesid: base.getAttribute("displaypropertiesid"),
      index,
    })),
  };
}

function readColourGroup(node) {
  const colour = new Color();
  const colours = [];
  for (const colourNode of node.querySelectorAll("color")) {
    colour.setStyle(colourNode.getAttribute("color").substring(0, 7), SRGBColorSpace);
    colours.push(colour.r, colour.g, colour.b);
  }
  return {
    id: node.getAttribute("id"),
    displaypropertiesid: node.getAttribute("displaypropertiesid"),
    colors: new Float32Array(colours),
  };
}

function readMetallicProperties(node) {
  return {
    id: node.getAttribute("id"),
    data: [...node.querySelectorAll("pbmetallic")].map((metallic) => ({
      name: metallic.getAttribute("name"),
      metallicness: parseFloat(metallic.getAttribute("metallicness")),
      roughness: parseFloat(metallic.getAttribute("roughness")),
    })),
  };
}

function readTextureGroup(node) {
  const uvs = [];
  for (const coordinate of node.querySelectorAll("tex2coord")) {
    uvs.push(parseFloat(coordinate.getAttribute("u")), parseFloat(coordinate.getAttribute("v")));
  }
  return {
    id: node.getAttribute("id"),
    texid: node.getAttribute("texid"),
    displaypropertiesid: node.getAttribute("displaypropertiesid"),
    uvs: new Float32Array(uvs),
  };
}

function readObject(node, lists) {
  const object = { type: node.getAttribute("type") };
  // Attributes written empty count as absent.
  for (const name of ["id", "pid", "pindex", "thumbnail", "partnumber", "name"]) {
    const value = node.getAttribute(name);
    if (value) object[name] = value;
  }
  const meshNode = node.querySelector("mesh");
  if (meshNode) object.mesh = readMesh(meshNode, lists);
  const componentsNode = node.querySelector("components");
  if (componentsNode) {
    object.components = [...componentsNode.querySelectorAll("component")].map(readPlacement);
  }
  return object;
}

// A build item or a component: the object it places and how.
function readPlacement(node) {
  const placement = { objectId: node.getAttribute("objectid") };
  const transform = node.getAttribute("transform");
  if (transform) placement.transform = readTransform(transform);
  return placement;
}

// A 3MF transform is the twelve numbers of a 4x3 matrix, column by column.
function readTransform(text) {
  const t = text.split(" ").map((value) => parseFloat(value));
  return new Matrix4().set(
    t[0], t[3], t[6], t[9],
    t[1], t[4], t[7], t[10],
    t[2], t[5], t[8], t[11],
    0, 0, 0, 1,
  ); // prettier-ignore
}

// The mesh's vertices (Float32Array) and triangles: every "vertex" in a "vertices" element
// below the mesh node and every "triangle" in a "triangles" element, in document order.
function readMesh(meshNode, lists) {
  if (lists === null) return readMeshElements(meshNode);
  const listsIn = (selector) =>
    [...meshNode.querySelectorAll(selector)].map((element) => {
      const list = lists.byElement.get(element);
      // An object nested in another is read again for the outer one; each reading gets arrays
      // of its own, so that freeing one geometry's arrays never empties another's.
      if (lists.used.has(list)) return copyTriangleList(list);
      lists.used.add(list);
      return list;
    });
  const vertexLists = listsIn("vertices");
  return {
    vertices: vertexLists.length === 1 ? vertexLists[0] : joinArrays(vertexLists, Float32Array),
    triangles: joinTriangleLists(listsIn("triangles")),
  };
}

function copyTriangleList(list) {
  if (list instanceof Float32Array) return list.slice();
  return {
    ...list,
    indices: list.indices.slice(),
    corners: list.corners?.slice() ?? null,
    pids: list.pids?.slice() ?? null,
  };
}

// The same record read from the elements, for a part the scan does not take.
function readMeshElements(meshNode) {
  const vertexNodes = meshNode.querySelectorAll("vertices vertex");
  const vertices = new Float32Array(3 * vertexNodes.length);
  vertexNodes.forEach((node, i) => {
    vertices[3 * i] = parseFloat(node.getAttribute("x"));
    vertices[3 * i + 1] = parseFloat(node.getAttribute("y"));
    vertices[3 * i + 2] = parseFloat(node.getAttribute("z"));
  });
  const triangleNodes = meshNode.querySelectorAll("triangles triangle");
  const count = triangleNodes.length;
  const raw = new Float64Array(3 * count);
  const corners = new Float64Array(3 * count).fill(NO_PROPERTY);
  const pids = new Int32Array(count).fill(-1);
  const pidNames = [];
  triangleNodes.forEach((node, i) => {
    for (let corner = 0; corner < 3; corner++) {
      raw[3 * i + corner] = parseInt(node.getAttribute(`v${corner + 1}`), 10);
      const property = node.getAttribute(`p${corner + 1}`);
      if (property) corners[3 * i + corner] = parseInt(property, 10);
    }
    const pid = node.getAttribute("pid");
    if (pid) {
      if (!pidNames.includes(pid)) pidNames.push(pid);
      pids[i] = pidNames.indexOf(pid);
    }
  });
  return {
    vertices,
    triangles: { count, indices: new Uint32Array(raw), raw, corners, pids, pidNames },
  };
}

function joinArrays(arrays, Type) {
  const joined = new Type(arrays.reduce((sum, array) => sum + array.length, 0));
  let offset = 0;
  for (const array of arrays) {
    joined.set(array, offset);
    offset += array.length;
  }
  return joined;
}

// One triangle record of several; pid numbers are renumbered into one table of names.
function joinTriangleLists(lists) {
  if (lists.length === 1) return lists[0];
  const count = lists.reduce((sum, list) => sum + list.count, 0);
  const pidNames = [];
  const pids = lists.some((list) => list.pids) ? new Int32Array(count).fill(-1) : null;
  const corners = lists.some((list) => list.corners)
    ? new Float64Array(3 * count).fill(NO_PROPERTY)
    : null;
  const raw = lists.some((list) => list.raw) ? new Float64Array(3 * count) : null;
  let offset = 0;
  for (const list of lists) {
    if (list.corners) corners.set(list.corners, 3 * offset);
    if (raw) raw.set(list.raw ?? list.indices, 3 * offset);
    if (list.pids) {
      for (let i = 0; i < list.count; i++) {
        const name = list.pidNames[list.pids[i]];
        if (name === undefined) continue;
        if (!pidNames.includes(name)) pidNames.push(name);
        pids[offset + i] = pidNames.indexOf(name);
      }
    }
    offset += list.count;
  }
  return {
    count,
    indices: joinArrays(
      lists.map((list) => list.indices),
      Uint32Array,
    ),
    raw,
    corners,
    pids,
    pidNames,
  };
}

// Builds every object of every model part once, into one table by id shared by all parts; a
// composite object builds the objects its components name first.
function buildObjects(data, textureLoader) {
  const objects = {};
  const textureData = {};
  for (const relationship of data.modelRelationships ?? []) {
    const texture = data.textures[relationship.target.substring(1)];
    if (texture) textureData[relationship.target] = texture;
  }
  for (const model of Object.values(data.model)) {
    const context = { objects, model, textureData, textureLoader };
    for (const objectId of Object.keys(model.resources.object)) buildObject(objectId, context);
  }
  return objects;
}

function buildObject(objectId, context) {
  const { objects, model } = context;
  const object = model.resources.object[objectId];
  if (object.mesh) {
    objects[object.id] = built(object.mesh, () => buildMeshGroup(object, context));
  } else {
    objects[object.id] = built(object.components, () => buildComposite(object.components, context));
  }
  if (object.name) objects[object.id].name = object.name;
}

// What was built from `source` before, or what `build` makes of it now.
function built(source, build) {
  if (source.build === undefined) source.build = build();
  return source.build;
}

function buildComposite(components, context) {
  const composite = new Group();
  for (const component of components) {
    if (context.objects[component.objectId] === undefined) {
      buildObject(component.objectId, context);
    }
    const copy = context.objects[component.objectId].clone();
    if (component.transform) copy.applyMatrix4(component.transform);
    composite.add(copy);
  }
  return composite;
}

function buildMeshGroup(object, context) {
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
    const geometry = new BufferGeometry();
    geometry.setAttribute(
      "position",
      new Float32BufferAttribute(cornerPositions(object.mesh, subset, subset.length), 3),
    );
    return new Mesh(geometry, material);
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
  const geometry = new BufferGeometry();
  geometry.setAttribute(
    "position",
    new Float32BufferAttribute(cornerPositions(object.mesh, list, count), 3),
  );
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
  const geometry = new BufferGeometry();
  geometry.setAttribute(
    "position",
    new Float32BufferAttribute(cornerPositions(object.mesh, list, count), 3),
  );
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

// The group of the root part's build: a copy of each item's object, placed by its transform.
function buildItems(objects, data) {
  const group = new Group();
  const relationship = data.relationships.find(
    (candidate) => candidate.target.split(".").pop().toLowerCase() === "model",
  );
  const items = data.model[relationship.target.substring(1)].build;
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    const copy = objects[item.objectId].clone();
    if (item.transform) copy.applyMatrix4(item.transform);
    group.add(copy);
  }
  return group;
}

function exactBuffer(bytes) {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return whole ? bytes.buffer : bytes.slice().buffer;
}
