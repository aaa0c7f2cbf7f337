// Rhino 3DM files, read by three.js's loader in a worker of its own that runs rhino3dm (MIT): our
// build's copy of its script, whose bindings need no compiled source text (see
// scripts/rhino3dm-library.mjs), and its WebAssembly, both served under hashed names of our origin
// and fetched the first time a 3DM file comes.
import { Loader, LoadingManager, MeshStandardMaterial, SRGBColorSpace } from "three";
import { Rhino3dmLoader } from "three/examples/jsm/loaders/3DMLoader.js";
import scriptUrl from "virtual:rhino3dm-script";
import wasmUrl from "three/examples/jsm/libs/rhino3dm/rhino3dm.wasm?url";
import { createDefaultMaterial } from "./default-material.js";
import { RHINO_READER_FAILED_MESSAGE } from "../messages.js";

// The loader asks for its files by their plain names; the build names them with their hashes.
const FILES = { "rhino3dm.js": scriptUrl, "rhino3dm.wasm": wasmUrl };

// The objects of a 3DM file that hold meshes or points, each named as the file names it, its
// meshes drawn in the colour the file shows them in (the object's, its layer's or its material's)
// unless the file gives them a render material. The loader's worker is retired afterwards, taking
// rhino3dm's memory with it; `signal` retires it at once.
export async function readRhinoObjects(buffer, signal) {
  signal?.throwIfAborted();
  const manager = new LoadingManager();
  // Whole URLs of the page's origin: the loader's fetch takes them alike wherever it runs.
  manager.setURLModifier((url) => new URL(FILES[url] ?? url, globalThis.location.href).href);
  const loader = new Rhino3dmLoader(manager).setWorkerLimit(1);
  let stop = () => {};
  const stopped = new Promise((_, reject) => {
    stop = () => reject(signal.reason);
    signal?.addEventListener("abort", stop, { once: true });
    // A worker whose rhino3dm could not start reports an error and answers nothing more.
    const getWorker = loader._getWorker.bind(loader);
    loader._getWorker = (cost) =>
      getWorker(cost).then((worker) => {
        worker.addEventListener("error", (event) => {
          event.preventDefault();
          reject(new Error(RHINO_READER_FAILED_MESSAGE, { cause: event.message }));
        });
        return worker;
      });
  });
  // A worker's error after the file was read has no one left to tell.
  stopped.catch(() => {});
  try {
    // The loader's own start: the fetch of rhino3dm's files, which the file is not to blame for.
    await Promise.race([
      loader._initLibrary().catch((error) => {
        throw new Error(RHINO_READER_FAILED_MESSAGE, { cause: error });
      }),
      stopped,
    ]);
    const decoded = new Promise((resolve, reject) =>
      // The worker answers a failure with a message that carries its error.
      loader.parse(buffer, resolve, (message) => reject(message?.error ?? message)),
    );
    const root = await Promise.race([decoded, stopped]);
    return shownObjectsOf(root);
  } finally {
    signal?.removeEventListener("abort", stop);
    loader.dispose();
    if (loader.workerSourceURL) URL.revokeObjectURL(loader.workerSourceURL);
  }
}

// Lines, texts and lights are no part of a model's surface, and hidden layers stay hidden.
function shownObjectsOf(root) {
  const materials = new Map();
  const shown = [];
  for (const object of root.children) {
    if (!object.visible) continue;
    let drawn = false;
    object.traverse((node) => {
      if (node.isMesh || node.isPoints) drawn = true;
      if (node.isMesh) recolour(node, materials);
    });
    if (drawn) shown.push(object);
  }
  return shown;
}

// The loader gives every mesh without a render material one white metallic material, where the
// file shows it in its draw colour.
function recolour(mesh, materials) {
  if (mesh.material?.name !== Loader.DEFAULT_MATERIAL_NAME) return;
  const colour = mesh.userData.attributes?.drawColor;
  if (!colour) {
    mesh.material = createDefaultMaterial();
    return;
  }
  const key = `${colour.r} ${colour.g} ${colour.b}`;
  if (!materials.has(key)) {
    const material = new MeshStandardMaterial({ roughness: 0.56, metalness: 0.08 });
    material.color.setRGB(colour.r / 255, colour.g / 255, colour.b / 255, SRGBColorSpace);
    materials.set(key, material);
  }
  mesh.material = materials.get(key);
  if (mesh.geometry.hasAttribute("color")) {
    mesh.material = mesh.material.clone();
    mesh.material.vertexColors = true;
    mesh.material.color.setRGB(1, 1, 1);
  }
}
