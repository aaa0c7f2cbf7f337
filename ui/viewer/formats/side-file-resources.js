// What a glTF or OBJ file takes from beside itself: buffers, images and material libraries.
import { Texture, TextureLoader } from "three";
import { decodeDataUri } from "./gltf/data-uri.js";
import { createDefaultMaterial } from "./default-material.js";
import { MAX_SIDE_FILES, refusals } from "../limits.js";
import { loadModule } from "./loaders.js";
import { missingBufferMessage, outsideBufferMessage } from "../messages.js";
import { SIDE_FILE_KINDS } from "./side-files.js";

// Where a glTF file's buffers and images come from: what the file carries itself, and, with
// `sideFiles`, the files it names beside itself. Buffers given as data: URIs are decoded here,
// since the page's content policy refuses fetches of data: URLs. Without `sideFiles` any other
// buffer reference fails at once with the parser's own message and other images are left off:
// nothing is asked of the UI's own origin, which would answer with its own files. Images load
// through image elements, which the policy admits for data: and blob: URLs (the parser's bitmap
// loader would fetch them instead).
export function resourcesOf(parser, sideFiles) {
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
export function sideBufferError(sideFiles) {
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

// The material libraries an OBJ file names, each read and parsed once; those that cannot be read
// are noted as missing and left out. A file naming more than the viewer reads is refused.
export async function readMaterialLibraries(names, sideFiles) {
  if (!names?.length) return [];
  const unique = new Set(names);
  if (unique.size > MAX_SIDE_FILES) throw refusals.sideFiles(unique.size);
  const { MTLLoader } = await loadModule("mtl");
  const libraries = [];
  for (const name of unique) {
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
export function applyLibraryMaterials(group, libraries) {
  const find = (name) => libraries.find((library) => library.has(name))?.get(name);
  group.traverse((node) => {
    if (!node.isMesh) return;
    const pick = (material) => find(material?.name) ?? createDefaultMaterial();
    node.material = Array.isArray(node.material) ? node.material.map(pick) : pick(node.material);
    if (!node.geometry.getAttribute("normal")) node.geometry.computeVertexNormals();
  });
  return group;
}
