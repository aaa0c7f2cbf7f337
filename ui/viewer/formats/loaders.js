// Parser modules and the zip library are loaded the first time a file needs them and then reused.
// Each import() names its module literally so that the build emits it as a chunk of its own.
const IMPORTERS = {
  stl: () => import("three/examples/jsm/loaders/STLLoader.js"),
  obj: () => import("three/examples/jsm/loaders/OBJLoader.js"),
  // Built into the OBJ parser's module (see vite.config.js): only OBJ files name material
  // libraries.
  mtl: () => import("three/examples/jsm/loaders/MTLLoader.js"),
  ply: () => import("three/examples/jsm/loaders/PLYLoader.js"),
  gltf: () => import("three/examples/jsm/loaders/GLTFLoader.js"),
  // The glTF decoders, each with its files of the build (see gltf-decoders.js).
  draco: () => import("./gltf/draco-decoder.js"),
  meshopt: () => import("three/examples/jsm/libs/meshopt_decoder.module.js"),
  ktx2: () => import("./gltf/ktx2-reader.js"),
  amf: () => import("three/examples/jsm/loaders/AMFLoader.js"),
  "3ds": () => import("three/examples/jsm/loaders/TDSLoader.js"),
  dae: () => import("three/examples/jsm/loaders/ColladaLoader.js"),
  fbx: () => import("three/examples/jsm/loaders/FBXLoader.js"),
  vrml: () => import("three/examples/jsm/loaders/VRMLLoader.js"),
  // three.js's 3DM loader with rhino3dm's files of our build.
  "3dm": () => import("./rhino-reader.js"),
  zip: () => import("fflate"),
};

// Keeps one module promise per key. A load that fails is forgotten, so a later import can try
// again once the cause (say, a dropped connection to the asset server) has gone.
export function createModuleCache(importers) {
  const loaded = new Map();
  return function loadModule(key) {
    const cached = loaded.get(key);
    if (cached) return cached;
    const importer = importers[key];
    if (!importer) return Promise.reject(new Error(`No module for "${key}"`));
    const promise = importer().catch((error) => {
      if (loaded.get(key) === promise) loaded.delete(key);
      throw error;
    });
    loaded.set(key, promise);
    return promise;
  };
}

export const loadModule = createModuleCache(IMPORTERS);
