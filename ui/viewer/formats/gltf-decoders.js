// The decoders a glTF file needs, set on the glTF parser before it reads the file: each module is
// loaded the first time a file needs it, never with the view.
import { decodeDataUri } from "./gltf/data-uri.js";
import { decodersNeeded, unreadRequiredExtension } from "./gltf/gltf-extensions.js";
import { unreadExtensionMessage } from "../messages.js";
import { SIDE_FILE_KINDS } from "./side-files.js";

// Sets up `loader` (a GLTFLoader) for the extensions of the file's `json`, or throws when the file
// requires one this viewer does not read. `load(key)` loads a decoder module (loaders.js);
// `renderer` tells which compressed textures the GPU reads; `sideFiles` reads a KTX2 image named
// beside the model.
export async function setUpDecoders(loader, json, { load, renderer, sideFiles, signal }) {
  const unread = unreadRequiredExtension(json);
  if (unread) throw new Error(unreadExtensionMessage(unread));
  const keys = decodersNeeded(json);
  const modules = await Promise.all(keys.map((key) => load(key)));
  signal?.throwIfAborted();
  keys.forEach((key, index) => SET_UP[key](loader, modules[index], { renderer, sideFiles }));
}

const SET_UP = {
  draco: (loader, { dracoLoader }) => loader.setDRACOLoader(dracoLoader()),
  meshopt: (loader, { MeshoptDecoder }) => loader.setMeshoptDecoder(MeshoptDecoder),
  ktx2: (loader, { readKtx2 }, { renderer, sideFiles }) => {
    // The parser hands this reader a URL to fetch, which the page's content policy refuses for
    // the blob: and data: URLs of a file's own images: the sources are read from their bytes.
    const marker = { load: () => {} };
    loader.setKTX2Loader(marker);
    loader.register((parser) =>
      readKtx2Sources(parser, marker, (bytes) => readKtx2(renderer, bytes), sideFiles),
    );
  },
};

// A plugin that makes the parser read each image that it would hand to `marker` from its bytes
// (a buffer view, a data: URI or a file beside the model) with `read(bytes)`.
function readKtx2Sources(parser, marker, read, sideFiles) {
  const loadImageSource = parser.loadImageSource.bind(parser);
  parser.loadImageSource = (sourceIndex, loader) => {
    if (loader !== marker) return loadImageSource(sourceIndex, loader);
    const cached = parser.sourceCache[sourceIndex];
    if (cached !== undefined) return cached.then((texture) => texture.clone());
    const source = parser.json.images[sourceIndex];
    const promise = sourceBytes(parser, source, sideFiles)
      .then(read)
      .then((texture) => {
        texture.name = source.name ?? "";
        texture.userData.mimeType = source.mimeType ?? "image/ktx2";
        return texture;
      });
    parser.sourceCache[sourceIndex] = promise;
    return promise;
  };
  return { name: "vorn_ktx2_sources" };
}

// A copy of the image's bytes: the reader may hand them to a worker, and the parser keeps its
// buffer views for others.
async function sourceBytes(parser, source, sideFiles) {
  if (source?.bufferView !== undefined) {
    return (await parser.getDependency("bufferView", source.bufferView)).slice(0);
  }
  const uri = source?.uri;
  if (typeof uri !== "string") throw new Error("The KTX2 image has neither bytes nor a name.");
  const bytes = /^data:/i.test(uri)
    ? decodeDataUri(uri)
    : await sideFiles?.read(uri, SIDE_FILE_KINDS.texture, { isUri: true });
  if (!bytes) throw new Error(`No image "${uri.slice(0, 80)}".`);
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}
