// The formats read by three.js's own loaders into a scene of their own: AMF, 3DS, Collada, FBX,
// VRML and Rhino 3DM, and OFF, read by our own reader. Each parser takes the file's exact buffer
// and gives the object the model part is made of; what a loader cannot make sense of ends as the
// one message of a damaged file.
import { Group, Mesh } from "three";
import { amfDocument, isZipped } from "./amf/amf-document.js";
import { checkBinaryFbx, isBinaryFbx } from "./fbx/fbx-check.js";
import { checkTdsMainChunk } from "./tds/tds-check.js";
import { defaultMaterialFor } from "./default-material.js";
import { RHINO_READER_FAILED_MESSAGE, damagedFileMessage } from "../messages.js";
import { isModelRefusal } from "../limits.js";
import { loadModule } from "./loaders.js";
import { offGeometry } from "./off/off-geometry.js";
import { pointsOf } from "./point-cloud.js";
import { refuseUnsafeXml } from "./xml-check.js";
import { sideTextureManager } from "./side-textures.js";

async function loaderOf(key, signal) {
  const module = await loadModule(key);
  signal?.throwIfAborted();
  return module;
}

// Runs a loader's parse; a failure that is not one of the viewer's refusals becomes the damaged
// file's message, with the loader's own words as its detail, or `lost` where the loader only
// tripped over what was missing (a TypeError or RangeError of its own code).
async function asDamaged(format, parse, lost = "it ends early or misses parts it names") {
  try {
    const object = await parse();
    if (!object?.isObject3D) throw new Error("it holds no scene");
    return withNormals(object);
  } catch (error) {
    throw damagedUnlessRefused(format, error, lost);
  }
}

function damagedUnlessRefused(format, error, lost) {
  if (isModelRefusal(error) || error?.name === "AbortError") return error;
  if (error?.message?.startsWith(`The ${format} file`)) return error;
  const reason =
    error instanceof TypeError || error instanceof RangeError ? lost : shortReason(error);
  return new Error(damagedFileMessage(format, reason), { cause: error });
}

// The loaders make no normals where the file has none, and their lit materials would draw such
// faces black: each mesh without them gets them from its faces.
function withNormals(object) {
  object.traverse((node) => {
    if (node.isMesh && !node.geometry.hasAttribute("normal")) node.geometry.computeVertexNormals();
  });
  return object;
}

function shortReason(error) {
  const text = String(error?.message ?? error)
    .replace(/^THREE\.\w+:\s*/, "")
    .replace(/\.$/, "")
    .replace(/^[A-Z](?=[a-z])/, (letter) => letter.toLowerCase());
  return text.length > 160 ? `${text.slice(0, 159)}…` : text;
}

// Parses with the side-file textures put in before the object is handed on.
async function withSideTextures(sideFiles, parse) {
  const textures = sideTextureManager();
  const object = await parse(textures.manager);
  await textures.settle(object, sideFiles);
  return object;
}

async function parseOff(buffer) {
  const geometry = offGeometry(buffer);
  if (geometry.userData.points) return pointsOf(geometry, "model");
  const material = defaultMaterialFor(geometry);
  if (geometry.hasAttribute("color")) {
    material.vertexColors = true;
    material.color.setHex(0xffffff);
  }
  const mesh = new Mesh(geometry, material);
  mesh.name = "model";
  return mesh;
}

async function parseAmf(buffer, _manager, signal) {
  const zip = isZipped(buffer) ? await loaderOf("zip", signal) : null;
  const xml = amfDocument(buffer, zip);
  const { AMFLoader } = await loaderOf("amf", signal);
  return asDamaged(
    "AMF",
    () => new AMFLoader().parse(xml),
    "its XML does not read as an AMF document",
  );
}

async function parseTds(buffer, _manager, signal, sideFiles) {
  checkTdsMainChunk(buffer);
  const { TDSLoader } = await loaderOf("3ds", signal);
  return asDamaged("3DS", () =>
    withSideTextures(sideFiles, (manager) => new TDSLoader(manager).parse(buffer, "")),
  );
}

async function parseDae(buffer, _manager, signal, sideFiles) {
  refuseUnsafeXml(new Uint8Array(buffer), "DAE");
  const { ColladaLoader } = await loaderOf("dae", signal);
  const text = new TextDecoder().decode(buffer);
  return asDamaged("DAE", () =>
    withSideTextures(sideFiles, (manager) => {
      const collada = new ColladaLoader(manager).parse(text, "");
      if (!collada?.scene) throw new Error("its XML does not read as a Collada document");
      // The loader stands a Z-up document up by turning its scene, which the model part's
      // placement would undo, so the scene goes inside a group of its own.
      const group = new Group();
      group.add(collada.scene);
      return group;
    }),
  );
}

async function parseFbx(buffer, _manager, signal, sideFiles) {
  if (isBinaryFbx(buffer)) checkBinaryFbx(buffer, await loaderOf("zip", signal));
  const { FBXLoader } = await loaderOf("fbx", signal);
  return asDamaged("FBX", () =>
    withSideTextures(sideFiles, (manager) => new FBXLoader(manager).parse(buffer, "")),
  );
}

async function parseVrml(buffer, _manager, signal, sideFiles) {
  const { VRMLLoader } = await loaderOf("vrml", signal);
  const text = new TextDecoder().decode(buffer);
  return asDamaged("VRML", () =>
    withSideTextures(sideFiles, (manager) => {
      const scene = new VRMLLoader(manager).parse(text, "");
      // The file's background and lights are not the model's: the view has its own.
      const group = new Group();
      for (const child of [...scene.children]) if (!child.isLight) group.add(child);
      scene.background = null;
      return group;
    }),
  );
}

// A 3DM file's objects, each a part of the model; a file without any gives one empty object, as
// an empty file of another format does.
export async function readRhinoFile(buffer, signal) {
  const { readRhinoObjects } = await loaderOf("3dm", signal);
  try {
    const objects = await readRhinoObjects(buffer, signal);
    // Each object goes inside a group of its own, which the Z-up file's part is stood up in.
    return (objects.length > 0 ? objects : [null]).map((object) => {
      const group = new Group();
      if (object) group.add(withNormals(object));
      group.name = object?.name ?? "";
      return group;
    });
  } catch (error) {
    if (error?.message === RHINO_READER_FAILED_MESSAGE) throw error;
    throw damagedUnlessRefused("3DM", error, "it does not read as a Rhino model");
  }
}

export const SCENE_PARSERS = {
  off: parseOff,
  amf: parseAmf,
  "3ds": parseTds,
  dae: parseDae,
  fbx: parseFbx,
  wrl: parseVrml,
  vrml: parseVrml,
};
