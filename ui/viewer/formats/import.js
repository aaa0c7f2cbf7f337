// Turns one model file (its name and bytes) into the displayable parts the viewport shows.
import { Box3, Group, Mesh, Vector3 } from "three";
import { shortenDataUriInError } from "./gltf/data-uri.js";
import {
  AUTHORED_MATERIALS,
  DEFAULT_COLOR,
  createDefaultMaterial,
  defaultMaterialFor,
} from "./default-material.js";
import { freeBuffer, freeGeometryArrays } from "../free-memory.js";
import { declarationsCheck } from "./gltf/gltf-check.js";
import { setUpDecoders } from "./gltf-decoders.js";
import { gltfJsonOf } from "./gltf/gltf-extensions.js";
import { isModelRefusal } from "../limits.js";
import { loadModule } from "./loaders.js";
import { fetchModelRoute, isModelRoute } from "../model-route.js";
import { MISSING_VERTEX_MESSAGE, NON_NUMERIC_COORDINATES_MESSAGE } from "../messages.js";
import { simpleObjGeometry } from "./obj/obj-geometry.js";
import { plyGeometry } from "./ply/ply-geometry.js";
import { pointsMaterialFor, pointsOf, sizePoints } from "./point-cloud.js";
import { stlGeometry } from "./stl/stl-geometry.js";
import { holdsMissingVertex, refuseLongFaces } from "./obj/obj-check.js";
import { standZUp } from "./orientation.js";
import { platesOf, withPlates } from "./plates.js";
import {
  applyLibraryMaterials,
  readMaterialLibraries,
  resourcesOf,
  sideBufferError,
} from "./side-file-resources.js";
import { fileExtension, formatOf } from "../../formats.js";
import { SCENE_PARSERS, readRhinoFile } from "./scene-formats.js";
import { cadUnitOf, isCadExtension, readCadRecords } from "./cad/cad-records.js";
import { cadObjectsOf } from "./cad/cad-objects.js";
import { loadCadLibrary } from "./cad/occt-library.js";
import { offPageUnpacker, parseThreeMf } from "./threemf.js";
import { placedCopies, wholeBuildPart } from "./whole-build.js";

// `manager` (a three.js LoadingManager) hears of the textures that finish loading after the
// import has returned, so that the view can show them. Once `signal` aborts (a newer file took
// this one's place) the import stops at its next step, rejecting with the signal's reason, and
// frees what it made. `sideFiles` (see side-files.js) reads the files that a glTF or OBJ file
// names beside itself; without it only what the file carries is used. `offPage` (see
// off-page-parse.js) parses the files it takes in a worker, `onProgress(share)` then hearing how
// far it is; the bytes may be handed over to the worker, so the caller must not read them again.
// `bytes` may be the host's route of the file's bytes instead (model-route.js): the worker or the
// import fetches them, `onReceived(share)` hearing how much has come, and frees them when done.
// `renderer` (the view's WebGLRenderer) tells which compressed textures the GPU reads.
export async function importModel(
  fileName,
  bytes,
  { manager, signal, sideFiles, offPage, onProgress, onReceived, renderer } = {},
) {
  const extension = fileExtension(fileName);
  if (extension === "3mf" && isModelRoute(bytes)) {
    // A package's entries are unzipped where its bytes are, so the page fetches them.
    const buffer = await fetchModelRoute(bytes, { signal, onProgress: onReceived });
    try {
      return await importModel(fileName, new Uint8Array(buffer), {
        manager,
        renderer,
        signal,
        sideFiles,
        offPage,
        onProgress,
      });
    } finally {
      freeBuffer(buffer);
    }
  }
  if (extension === "3mf") {
    const unpack = offPageUnpacker(offPage, { signal, onProgress });
    const objects = await withExactBuffer(bytes, (buffer) =>
      parseThreeMf(buffer, manager, signal, { unpack }),
    );
    throwIfAbortedFreeing(signal, objects);
    return withCleanupOnFailure(objects, () => {
      // Plates and the whole build show their objects where the build places them, so they are
      // copied before each object is moved to its own origin.
      const plates = platesOf(objects);
      const whole = plates === null && objects.length > 1 ? placedCopies(objects) : null;
      const parts = objects.map((object, index) => {
        const part = makeModelPart(object, fileName, objects.length, index);
        standZUp(part.object);
        return part;
      });
      const makeRootPart = (root) => makeModelPart(root, fileName, 2, 0);
      if (plates !== null) return withPlates(parts, plates, makeRootPart);
      return whole === null ? parts : [wholeBuildPart(whole, makeRootPart), ...parts];
    });
  }
  if (isCadExtension(extension)) {
    const objects = await readCad(extension, bytes, { signal, offPage, onProgress, onReceived });
    throwIfAbortedFreeing(signal, objects);
    return withCleanupOnFailure(objects, () => {
      // An assembly opens whole, its parts where the file places them, as a 3MF build does.
      const whole = objects.length > 1 ? placedCopies(objects) : null;
      const parts = objects.map((object, index) =>
        makeModelPart(object, fileName, objects.length, index),
      );
      if (whole === null) return parts;
      const makeRootPart = (root) => makeModelPart(root, fileName, 2, 0);
      return [wholeBuildPart(whole, makeRootPart, { zUp: false }), ...parts];
    });
  }
  if (extension === "3dm") {
    const objects = await readWholeFile(bytes, { signal, onReceived }, (buffer) =>
      readRhinoFile(buffer, signal),
    );
    throwIfAbortedFreeing(signal, objects);
    return withCleanupOnFailure(objects, () => {
      // Rhino's world is Z-up, as a 3MF build is: each part and the whole are stood up alike.
      const whole = objects.length > 1 ? placedCopies(objects) : null;
      const parts = objects.map((object, index) => {
        const part = makeModelPart(object, fileName, objects.length, index);
        standZUp(part.object);
        return part;
      });
      if (whole === null) return parts;
      return [wholeBuildPart(whole, (root) => makeModelPart(root, fileName, 2, 0)), ...parts];
    });
  }
  const object = await parseByExtension(extension, bytes, manager, signal, sideFiles, {
    offPage,
    onProgress,
    onReceived,
    renderer,
  });
  throwIfAbortedFreeing(signal, [object]);
  return withCleanupOnFailure([object], () => [makeModelPart(object, fileName, 1, 0)]);
}

function throwIfAbortedFreeing(signal, objects) {
  if (!signal?.aborted) return;
  disposeParts(objects.map((object) => ({ object })));
  signal.throwIfAborted();
}

// A failure after parsing must not leave half-made parts holding geometries nobody disposes.
function withCleanupOnFailure(objects, build) {
  try {
    return build();
  } catch (error) {
    disposeParts(objects.map((object) => ({ object })));
    throw error;
  }
}

const PARSERS = {
  stl: parseStl,
  ply: parsePly,
  obj: parseObj,
  gltf: parseGltf,
  glb: parseGltf,
  ...SCENE_PARSERS,
};

async function parseByExtension(
  extension,
  bytes,
  manager,
  signal,
  sideFiles,
  { offPage, onProgress, onReceived, renderer } = {},
) {
  const parse = Object.hasOwn(PARSERS, extension) ? PARSERS[extension] : null;
  // Names the extension, unlike the host's "Unsupported file type." and the screen's refusal of a
  // dropped file; the three texts differ on purpose.
  if (!parse) throw new Error(`Unsupported file type: .${extension || "unknown"}`);
  if (isModelRoute(bytes)) {
    const parsed = await offPage?.parse(extension, bytes, { signal, onProgress, onReceived });
    if (parsed?.geometry) return OBJECT_OF_GEOMETRY[extension](parsed.geometry);
    // The worker handed the file back, or did not take it: the page parses the bytes.
    const buffer =
      parsed?.buffer ?? (await fetchModelRoute(bytes, { signal, onProgress: onReceived }));
    try {
      return await parse(buffer, manager, signal, sideFiles, renderer);
    } finally {
      freeBuffer(buffer);
    }
  }
  return withExactBuffer(bytes, async (buffer) => {
    const parsed = await offPage?.parse(extension, buffer, { signal, onProgress });
    if (parsed?.geometry) return OBJECT_OF_GEOMETRY[extension](parsed.geometry);
    if (!parsed?.buffer) return parse(buffer, manager, signal, sideFiles, renderer);
    // The worker handed the file back; its buffer is now this import's own.
    try {
      return await parse(parsed.buffer, manager, signal, sideFiles, renderer);
    } finally {
      freeBuffer(parsed.buffer);
    }
  });
}

// A CAD file's parts as scene objects, read in the worker; where no worker came up, the page loads
// the reader and reads the file itself.
async function readCad(extension, bytes, options) {
  const objects = await readCadObjects(extension, bytes, options);
  const unit = cadUnitOf(extension);
  if (unit) for (const object of objects) object.userData.unit = unit;
  return objects;
}

async function readCadObjects(extension, bytes, { signal, offPage, onProgress, onReceived }) {
  const readOnPage = async (buffer) => {
    const occt = await loadCadLibrary();
    signal?.throwIfAborted();
    const name = formatOf(extension).name;
    return cadObjectsOf(readCadRecords(occt, extension, new Uint8Array(buffer), name).parts);
  };
  if (isModelRoute(bytes)) {
    const parsed = await offPage?.parse(extension, bytes, { signal, onProgress, onReceived });
    if (parsed?.cad) return cadObjectsOf(parsed.cad);
    const buffer = await fetchModelRoute(bytes, { signal, onProgress: onReceived });
    try {
      return await readOnPage(buffer);
    } finally {
      freeBuffer(buffer);
    }
  }
  return withExactBuffer(bytes, async (buffer) => {
    const parsed = await offPage?.parse(extension, buffer, { signal, onProgress });
    return parsed?.cad ? cadObjectsOf(parsed.cad) : readOnPage(buffer);
  });
}

// Runs `read` on the file's whole buffer, fetched first where `bytes` is the host's route of it.
async function readWholeFile(bytes, { signal, onReceived }, read) {
  if (!isModelRoute(bytes)) return withExactBuffer(bytes, read);
  const buffer = await fetchModelRoute(bytes, { signal, onProgress: onReceived });
  try {
    return await read(buffer);
  } finally {
    freeBuffer(buffer);
  }
}

// The scene object each simple format's geometry becomes, the same whichever thread parsed it.
const OBJECT_OF_GEOMETRY = {
  stl: (geometry) => meshOf(geometry, "model"),
  // A PLY file without faces is a cloud of its vertices.
  ply: (geometry) =>
    geometry.userData.points ? pointsOf(geometry, "model") : meshOf(geometry, "model"),
  obj: objGroupOf,
};

// A parser's module, loaded before the parse; a load given up meanwhile goes no further.
async function loadParser(key, signal) {
  const module = await loadModule(key);
  signal?.throwIfAborted();
  return module;
}

// Runs `parse` on the file's exact buffer. The parsers copy what they keep, so a copy made for
// them is freed as soon as they are done; the caller's own buffer is left to the caller.
async function withExactBuffer(bytes, parse) {
  const buffer = exactArrayBuffer(bytes);
  try {
    return await parse(buffer);
  } finally {
    if (buffer !== bytes && buffer !== bytes.buffer) freeBuffer(buffer);
  }
}

async function parseStl(buffer, _manager, signal) {
  const { STLLoader } = await loadParser("stl", signal);
  return OBJECT_OF_GEOMETRY.stl(stlGeometry(buffer, STLLoader));
}

async function parsePly(buffer, _manager, signal) {
  const { PLYLoader } = await loadParser("ply", signal);
  return OBJECT_OF_GEOMETRY.ply(plyGeometry(buffer, PLYLoader));
}

async function parseObj(buffer, _manager, signal, sideFiles) {
  const simple = simpleObjGeometry(buffer);
  if (simple) return OBJECT_OF_GEOMETRY.obj(simple);
  const { OBJLoader } = await loadParser("obj", signal);
  const text = new TextDecoder().decode(buffer);
  refuseLongFaces(text);
  const parsed = new OBJLoader().parse(text);
  const libraries = sideFiles
    ? await readMaterialLibraries(parsed.materialLibraries, sideFiles)
    : [];
  // The loader draws an object whose last element is a point as points, its faces too; a file
  // with faces keeps that look and its counts, so only a file without faces is a cloud.
  if (FACE_LINE.test(text))
    parsed.traverse((node) => node.isPoints && (node.userData.ofFaces = true));
  const group =
    libraries.length > 0 ? applyLibraryMaterials(parsed, libraries) : applyDefaultMaterials(parsed);
  // A corner naming a vertex that is not there comes out of the parser as coordinates that are
  // not numbers; the text tells whether that is the cause.
  if (holdsNonNumericPosition(group) && holdsMissingVertex(text)) {
    throw new Error(MISSING_VERTEX_MESSAGE);
  }
  return group;
}

const FACE_LINE = /^[ \t]*f[ \t]/m;

function holdsNonNumericPosition(root) {
  let found = false;
  root.traverse((node) => {
    const values = node.geometry?.getAttribute?.("position")?.array;
    if (found || !values) return;
    for (let i = 0; i < values.length && !found; i++) found = Number.isNaN(values[i]);
  });
  return found;
}

// The group the full OBJ loader makes of a file without objects, groups or materials.
function objGroupOf(geometry) {
  const group = new Group();
  group.materialLibraries = [];
  group.add(geometry.userData.points ? pointsOf(geometry, "") : meshOf(geometry, ""));
  return group;
}

async function parseGltf(buffer, manager, signal, sideFiles, renderer) {
  const { GLTFLoader } = await loadParser("gltf", signal);
  const loader = new GLTFLoader(manager);
  loader.register((parser) => resourcesOf(parser, sideFiles));
  loader.register((parser) => declarationsCheck(parser, buffer.byteLength));
  const json = gltfJsonOf(buffer);
  if (json) await setUpDecoders(loader, json, { load: loadModule, renderer, sideFiles, signal });
  return new Promise((resolve, reject) => {
    loader.parse(buffer, "", (gltf) => resolve(sceneOf(gltf)), reject);
  }).catch((error) => {
    if (isModelRefusal(error)) throw error;
    throw sideBufferError(sideFiles) ?? shortenDataUriInError(error);
  });
}

// The scene of a glTF file, marked where its materials are PBR, with its animations. A file
// without scenes holds nothing to show, which is no failure.
function sceneOf(gltf) {
  const scene = plainPoints(gltf) ?? new Group();
  let authored = false;
  scene.traverse((node) => {
    const materials = Array.isArray(node.material) ? node.material : [node.material];
    if (node.isMesh && materials.some((material) => material?.isMeshStandardMaterial)) {
      authored = true;
    }
  });
  if (authored) scene.userData[AUTHORED_MATERIALS] = true;
  scene.animations = gltf.animations ?? [];
  return scene;
}

// Points of a primitive without a material of the file's own get the default model colour rather
// than the loader's white, as the other formats' clouds do. Returns the scene.
function plainPoints({ scene, parser }) {
  scene?.traverse((node) => {
    if (!node.isPoints || node.material.vertexColors) return;
    const { meshes, primitives } = parser.associations.get(node) ?? {};
    const primitive = parser.json.meshes?.[meshes]?.primitives?.[primitives];
    if (primitive && primitive.material === undefined) node.material.color.setHex(DEFAULT_COLOR);
  });
  return scene;
}

// The parsers measure the file by the buffer's length, so they must never see bytes around the
// view that the caller happened to hand over. A view of a whole buffer is handed over as it is: a
// second copy of a big file would only cost time and memory, and no parser writes to its input.
export function exactArrayBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes.slice(0);
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}

function meshOf(geometry, name) {
  const mesh = new Mesh(geometry, defaultMaterialFor(geometry));
  mesh.name = name;
  return mesh;
}

function applyDefaultMaterials(group) {
  group.traverse((node) => {
    if (node.isPoints && !node.userData.ofFaces) node.material = pointsMaterialFor(node.geometry);
    if (!node.isMesh) return;
    node.material = createDefaultMaterial();
    if (!node.geometry.getAttribute("normal")) node.geometry.computeVertexNormals();
  });
  return group;
}

export function makeModelPart(object, fileName, count, index) {
  object.position.set(0, 0, 0);
  object.rotation.set(0, 0, 0);
  object.scale.set(1, 1, 1);
  object.updateMatrixWorld(true);
  const name = count > 1 ? object.name.trim() || `Model ${index + 1}` : fileName;
  const stats = computeModelStats(object);
  // A coordinate that is not a number (an OBJ "v 1 2 abc", a NaN float in an STL) poisons the
  // box: the stats would read NaN and framing would put the camera nowhere, so refuse the file.
  if (![stats.boundingBox.x, stats.boundingBox.y, stats.boundingBox.z].every(Number.isFinite)) {
    throw new Error(NON_NUMERIC_COORDINATES_MESSAGE);
  }
  if (stats.points) sizePoints(object, stats.points);
  return { name, object, stats };
}

// { vertices, faces, boundingBox }, `points` where the model holds points without faces and
// `animations` where it has any.
export function computeModelStats(root) {
  let vertices = 0;
  let faces = 0;
  let points = 0;
  root.traverse((node) => {
    const position = node.geometry?.getAttribute?.("position");
    if (!position) return;
    if (node.isPoints && !node.userData.ofFaces) {
      vertices += position.count;
      points += position.count;
      return;
    }
    // A painted mesh is drawn as its painted pieces but counts as the file's own triangles.
    const counts = node.geometry.userData?.fileCounts;
    if (counts) {
      vertices += counts.vertices;
      faces += counts.faces;
      return;
    }
    vertices += position.count;
    faces += (node.geometry.index ? node.geometry.index.count : position.count) / 3;
  });
  root.updateMatrixWorld(true);
  const box = new Box3().setFromObject(root);
  const size = box.isEmpty() ? new Vector3() : box.getSize(new Vector3());
  const animations = root.animations?.length ?? 0;
  return {
    vertices,
    faces: Math.floor(faces + 0.5),
    ...(points > 0 && { points }),
    ...(animations > 0 && { animations }),
    boundingBox: { x: size.x, y: size.y, z: size.z },
  };
}

// Releases geometries (with the memory of their arrays), materials and the textures those
// materials hold. Parts of one 3MF package share resources, so each is disposed once.
export function disposeParts(parts) {
  const disposed = new Set();
  const release = (resource) => {
    if (!resource || disposed.has(resource)) return false;
    disposed.add(resource);
    resource.dispose();
    return true;
  };
  for (const part of parts) {
    part.object.traverse((node) => {
      if (release(node.geometry)) freeGeometryArrays(node.geometry);
      const materials = Array.isArray(node.material) ? node.material : [node.material];
      for (const material of materials) {
        if (!material) continue;
        for (const value of Object.values(material)) if (value?.isTexture) release(value);
        release(material);
      }
    });
  }
}
