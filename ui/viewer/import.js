// Turns one model file (its name and bytes) into the displayable parts the viewport shows.
import {
  Box3,
  BufferGeometry,
  Float32BufferAttribute,
  Group,
  Mesh,
  MeshStandardMaterial,
  Texture,
  TextureLoader,
  Vector3,
} from "three";
import { decodeDataUri, shortenDataUriInError } from "./data-uri.js";
import { freeBuffer, freeGeometryArrays } from "./free-memory.js";
import { loadModule } from "./loaders.js";
import {
  MISSING_VERTEX_MESSAGE,
  NON_NUMERIC_COORDINATES_MESSAGE,
  missingBufferMessage,
  outsideBufferMessage,
} from "./messages.js";
import { holdsMissingVertex } from "./obj-check.js";
import { scanSimpleObj } from "./obj-scanner.js";
import { standZUp } from "./orientation.js";
import { platesOf, withPlates } from "./plates.js";
import { checkPly } from "./ply-check.js";
import { SIDE_FILE_KINDS } from "./side-files.js";
import { parseThreeMf } from "./threemf.js";
import { supportedExtensions } from "../formats.js";

export { NON_NUMERIC_COORDINATES_MESSAGE };

export { supportedExtensions };

const DEFAULT_COLOR = 0xb7c7d8;

// The text after the last dot, so a name without a dot ("stl") counts as its own extension. The
// host's test differs on purpose: it wants "." + extension at the end of the whole path.
export function fileExtension(fileName) {
  return fileName.split(".").pop().toLowerCase();
}

export function isSupportedFile(fileName) {
  return supportedExtensions.includes(fileExtension(fileName));
}

export function createDefaultMaterial() {
  return new MeshStandardMaterial({ color: DEFAULT_COLOR, roughness: 0.56, metalness: 0.08 });
}

// `manager` (a three.js LoadingManager) hears of the textures that finish loading after the
// import has returned, so that the view can show them. Once `signal` aborts (a newer file took
// this one's place) the import stops at its next step, rejecting with the signal's reason, and
// frees what it made. `sideFiles` (see side-files.js) reads the files that a glTF or OBJ file
// names beside itself; without it only what the file carries is used.
export async function importModel(fileName, bytes, { manager, signal, sideFiles } = {}) {
  const extension = fileExtension(fileName);
  if (extension === "3mf") {
    const objects = await withExactBuffer(bytes, (buffer) => parseThreeMf(buffer, manager, signal));
    throwIfAbortedFreeing(signal, objects);
    return withCleanupOnFailure(objects, () => {
      // Plates show their objects where the build places them, so they are copied before each
      // object is moved to its own origin.
      const plates = platesOf(objects);
      const parts = objects.map((object, index) => {
        const part = makeModelPart(object, fileName, objects.length, index);
        standZUp(part.object);
        return part;
      });
      return plates === null
        ? parts
        : withPlates(parts, plates, (root) => makeModelPart(root, fileName, 2, 0));
    });
  }
  const object = await parseByExtension(extension, bytes, manager, signal, sideFiles);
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
};

export async function parseByExtension(extension, bytes, manager, signal, sideFiles) {
  const parse = Object.hasOwn(PARSERS, extension) ? PARSERS[extension] : null;
  // Names the extension, unlike the host's "Unsupported file type." and the screen's refusal of a
  // dropped file; the three texts differ on purpose.
  if (!parse) throw new Error(`Unsupported file type: .${extension || "unknown"}`);
  return withExactBuffer(bytes, (buffer) => parse(buffer, manager, signal, sideFiles));
}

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
  return meshFromGeometry(new STLLoader().parse(buffer), "model");
}

async function parsePly(buffer, _manager, signal) {
  const { PLYLoader } = await loadParser("ply", signal);
  checkPly(new Uint8Array(buffer));
  return meshFromGeometry(new PLYLoader().parse(buffer), "model");
}

async function parseObj(buffer, _manager, signal, sideFiles) {
  const simple = scanSimpleObj(new Uint8Array(buffer));
  if (simple) return applyDefaultMaterials(objGroupFromArrays(simple));
  const { OBJLoader } = await loadParser("obj", signal);
  const text = new TextDecoder().decode(buffer);
  const parsed = new OBJLoader().parse(text);
  const libraries = sideFiles
    ? await readMaterialLibraries(parsed.materialLibraries, sideFiles)
    : [];
  const group =
    libraries.length > 0 ? applyLibraryMaterials(parsed, libraries) : applyDefaultMaterials(parsed);
  // A corner naming a vertex that is not there comes out of the parser as coordinates that are
  // not numbers; the text tells whether that is the cause.
  if (holdsNonNumericPosition(group) && holdsMissingVertex(text)) {
    throw new Error(MISSING_VERTEX_MESSAGE);
  }
  return group;
}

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
function objGroupFromArrays({ positions, normals }) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new Float32BufferAttribute(positions, 3));
  geometry.setAttribute("normal", new Float32BufferAttribute(normals, 3));
  const group = new Group();
  group.materialLibraries = [];
  const mesh = new Mesh(geometry, createDefaultMaterial());
  mesh.name = "";
  group.add(mesh);
  return group;
}

async function parseGltf(buffer, manager, signal, sideFiles) {
  const { GLTFLoader } = await loadParser("gltf", signal);
  const loader = new GLTFLoader(manager);
  loader.register((parser) => resourcesOf(parser, sideFiles));
  return new Promise((resolve, reject) => {
    // A file without scenes holds nothing to show, which is no failure.
    loader.parse(buffer, "", (gltf) => resolve(gltf.scene ?? new Group()), reject);
  }).catch((error) => {
    throw sideBufferError(sideFiles) ?? shortenDataUriInError(error);
  });
}

// Where a glTF file's buffers and images come from: what the file carries itself, and, with
// `sideFiles`, the files it names beside itself. Buffers given as data: URIs are decoded here,
// since the page's content policy refuses fetches of data: URLs. Without `sideFiles` any other
// buffer reference fails at once with the parser's own message and other images are left off:
// nothing is asked of the UI's own origin, which would answer with its own files. Images load
// through image elements, which the policy admits for data: and blob: URLs (the parser's bitmap
// loader would fetch them instead).
function resourcesOf(parser, sideFiles) {
  const images = new TextureLoader(parser.options.manager);
  parser.fileLoader = {
    load(url, onLoad, onProgress, onError) {
      if (/^data:/i.test(url) || !sideFiles) return loadEmbeddedBuffer(url, onLoad, onError);
      sideFiles
        .read(url, SIDE_FILE_KINDS.buffer, { isUri: true })
        .then((bytes) => (bytes ? onLoad(bytes) : onError(new Error(`No buffer "${url}".`))));
    },
  };
  parser.textureLoader = {
    load(url, onLoad, onProgress, onError) {
      if (/^(data|blob):/i.test(url)) return images.load(url, onLoad, onProgress, onError);
      if (!sideFiles) {
        onError(new Error(`The image "${url}" is not part of the file.`));
        return null;
      }
      loadSideTexture(sideFiles, url, images, { isUri: true }).then((texture) =>
        texture ? onLoad(texture) : onError(new Error(`No image "${url}".`)),
      );
      return null;
    },
  };
  return { name: "vorn_model_resources" };
}

function loadEmbeddedBuffer(url, onLoad, onError) {
  const bytes = /^data:/i.test(url) ? decodeDataUri(url) : null;
  if (bytes) onLoad(bytes.buffer);
  else onError(new Error(`The buffer "${url}" is not part of the file.`));
}

// The parser names a buffer that failed only by its reference; the side files know why.
function sideBufferError(sideFiles) {
  const failed = sideFiles?.missing.find((entry) => entry.kind === SIDE_FILE_KINDS.buffer);
  if (!failed) return null;
  return new Error(
    failed.refused
      ? outsideBufferMessage(failed.reference)
      : missingBufferMessage(failed.reference),
  );
}

// A texture read from the model's folder, through an image element on a blob: URL (the policy
// admits those for images); null when the file is missing, refused or no image.
async function loadSideTexture(sideFiles, reference, images, { isUri = false } = {}) {
  const bytes = await sideFiles.read(reference, SIDE_FILE_KINDS.texture, { isUri });
  if (!bytes) return null;
  const url = URL.createObjectURL(new Blob([bytes]));
  try {
    return await images.loadAsync(url);
  } catch {
    sideFiles.note(SIDE_FILE_KINDS.texture, reference, false, "not an image");
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

// The material libraries an OBJ file names, read and parsed; those that cannot be read are
// noted as missing and left out.
async function readMaterialLibraries(names, sideFiles) {
  if (!names?.length) return [];
  const { MTLLoader } = await loadModule("mtl");
  const libraries = [];
  for (const name of names) {
    const bytes = await sideFiles.read(name, SIDE_FILE_KINDS.materialLibrary);
    if (!bytes) continue;
    const creator = new MTLLoader().parse(new TextDecoder().decode(bytes), "");
    libraries.push(await withSideTextures(creator, sideFiles));
  }
  return libraries;
}

// Makes every material of the library with its texture maps read from the side files, and
// leaves off the maps that could not be read, so that no material samples an empty texture.
async function withSideTextures(creator, sideFiles) {
  const images = new TextureLoader();
  const loads = [];
  creator.loadTexture = (url, mapping) => {
    const texture = new Texture();
    if (mapping !== undefined) texture.mapping = mapping;
    loads.push(
      loadSideTexture(sideFiles, url, images).then((loaded) => {
        if (!loaded) return texture;
        texture.image = loaded.image;
        texture.needsUpdate = true;
        return null;
      }),
    );
    return texture;
  };
  const materials = Object.keys(creator.materialsInfo).map((name) => creator.create(name));
  const failed = new Set((await Promise.all(loads)).filter(Boolean));
  for (const material of materials) {
    for (const [key, value] of Object.entries(material)) {
      if (failed.has(value)) {
        material[key] = null;
        value.dispose();
      }
    }
    material.needsUpdate = true;
  }
  return new Map(materials.map((material) => [material.name, material]));
}

// Gives every mesh the material its "usemtl" names from the libraries, and the default material
// where the libraries hold no such name. Normals are computed only where the file has none.
function applyLibraryMaterials(group, libraries) {
  const find = (name) => libraries.find((library) => library.has(name))?.get(name);
  group.traverse((node) => {
    if (!node.isMesh) return;
    const pick = (material) => find(material?.name) ?? createDefaultMaterial();
    node.material = Array.isArray(node.material) ? node.material.map(pick) : pick(node.material);
    if (!node.geometry.getAttribute("normal")) node.geometry.computeVertexNormals();
  });
  return group;
}

// The parsers measure the file by the buffer's length, so they must never see bytes around the
// view that the caller happened to hand over. A view of a whole buffer is handed over as it is: a
// second copy of a big file would only cost time and memory, and no parser writes to its input.
export function exactArrayBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes.slice(0);
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}

export function meshFromGeometry(geometry, name) {
  geometry.computeVertexNormals();
  const mesh = new Mesh(geometry, createDefaultMaterial());
  mesh.name = name;
  return mesh;
}

export function applyDefaultMaterials(group) {
  group.traverse((node) => {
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
  return { name, object, stats };
}

export function computeModelStats(root) {
  let vertices = 0;
  let faces = 0;
  root.traverse((node) => {
    const position = node.geometry?.getAttribute?.("position");
    if (!position) return;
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
  return {
    vertices,
    faces: Math.floor(faces + 0.5),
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
