// Builds the three.js group of an unzipped 3MF package: one child per build item, each a copy of
// its object (a group of meshes, or of its components' copies) placed by the item's transform.
// The result matches what three.js's 3MF parser makes of the same package, quirks included
// (which parts it reads, how ids are shared across parts, which colours and materials it
// builds, where it throws), since the rest of the viewer and the user's files rely on it. The
// difference is the work: the vertex and triangle lists are scanned from the bytes into typed
// arrays (vertex-scan.js) and only the rest of each model part goes through the XML parser.
import { TextureLoader } from "three";
import { buildItems, buildObjects } from "./object-builder.js";
import { scanMeshLists } from "./vertex-scan.js";
import { readModelNode } from "./model-records.js";
import { MODEL_PART } from "./unpack.js";

const RELATIONSHIPS = /_rels\/.rels$/;
const MODEL_RELATIONSHIPS = /3D\/_rels\/.*\.model\.rels$/;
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

function exactBuffer(bytes) {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  return whole ? bytes.buffer : bytes.slice().buffer;
}
