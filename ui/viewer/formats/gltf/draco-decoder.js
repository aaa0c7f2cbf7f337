// The Draco mesh decoder: three.js's loader with the decoder files of our own build, which it
// runs in workers of its own, so that a big mesh decodes off the page.
import { LoadingManager } from "three";
import { DRACOLoader } from "three/examples/jsm/loaders/DRACOLoader.js";
import wrapperUrl from "three/examples/jsm/libs/draco/draco_wasm_wrapper.js?url";
import decoderUrl from "three/examples/jsm/libs/draco/draco_decoder.wasm?url";

// The loader asks for its files by their plain names; the build names them with their hashes.
const FILES = { "draco_wasm_wrapper.js": wrapperUrl, "draco_decoder.wasm": decoderUrl };

let loader = null;

// One loader for the page: its workers and compiled decoder serve every file after the first.
export function dracoLoader() {
  if (loader) return loader;
  const manager = new LoadingManager();
  manager.setURLModifier((url) => FILES[url] ?? url);
  loader = new DRACOLoader(manager).setDecoderConfig({ type: "wasm" });
  // The glTF loader starts fetching the decoder as soon as it meets the extension, but awaits it
  // only when a mesh needs decoding: a failed fetch is reported by the load that needed it, is no
  // unhandled rejection before that, and is tried again by the next file.
  const preload = loader.preload.bind(loader);
  loader.preload = () => {
    preload();
    loader.decoderPending?.catch(() => {
      loader.decoderPending = null;
    });
    return loader;
  };
  return loader;
}
