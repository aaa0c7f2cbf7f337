// KTX2 textures: three.js's reader with the Basis transcoder of our own build (its script rewritten
// for the page's content policy, scripts/basis-transcoder-library.mjs), which it runs in workers of
// its own; textures stored uncompressed are read on the page without it.
import { LoadingManager } from "three";
import { KTX2Loader } from "three/examples/jsm/loaders/KTX2Loader.js";
import transcoderUrl from "virtual:basis-transcoder-script";
import transcoderWasmUrl from "three/examples/jsm/libs/basis/basis_transcoder.wasm?url";

// The reader asks for its files by their plain names; the build names them with their hashes.
const FILES = { "basis_transcoder.js": transcoderUrl, "basis_transcoder.wasm": transcoderWasmUrl };

// Without a renderer to ask, Basis textures are transcoded to plain RGBA, which every GPU reads.
const PLAIN_RGBA = {
  astcSupported: false,
  etc1Supported: false,
  etc2Supported: false,
  dxtSupported: false,
  bptcSupported: false,
  pvrtcSupported: false,
};

let reader = null;

// One reader for the page, set up for the compressed formats `renderer` (a WebGLRenderer) reads.
export function ktx2Reader(renderer) {
  if (!reader) {
    const manager = new LoadingManager();
    manager.setURLModifier((url) => FILES[url] ?? url);
    reader = new KTX2Loader(manager);
    if (renderer) reader.detectSupport(renderer);
    else reader.workerConfig = PLAIN_RGBA;
  }
  return reader;
}

// A texture of the KTX2 file `bytes` (an ArrayBuffer, which may be handed to a worker).
export function readKtx2(renderer, bytes) {
  return new Promise((resolve, reject) => ktx2Reader(renderer).parse(bytes, resolve, reject));
}
