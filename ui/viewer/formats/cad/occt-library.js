import { CAD_LIBRARY_MISSING_MESSAGE } from "../../messages.js";

// OpenCASCADE's reader (occt-import-js, LGPL) is not built into the page: its script and its
// WebAssembly are files of their own beside the program, which the host serves under our origin
// at /occt/, so that they stay replaceable. They are loaded the first time a CAD file comes.

export const CAD_LIBRARY_FOLDER = "/occt/";
const SCRIPT = "occt-import-js.js";

let loading = null;

// The library's module (its Read*File functions); a load that fails is forgotten, so a later file
// tries again.
export function loadCadLibrary() {
  loading ??= load().catch((error) => {
    loading = null;
    throw error;
  });
  return loading;
}

async function load() {
  const base = new URL(CAD_LIBRARY_FOLDER, globalThis.location.href);
  // The script is a CommonJS module: imported as a module, it hands its factory to the global
  // `module` it finds, which it takes for CommonJS's.
  const exports = {};
  const holder = { exports };
  Object.assign(globalThis, { module: holder, exports });
  try {
    await import(/* @vite-ignore */ new URL(SCRIPT, base).href);
  } catch {
    throw new Error(CAD_LIBRARY_MISSING_MESSAGE);
  } finally {
    delete globalThis.module;
    delete globalThis.exports;
  }
  const factory = holder.exports;
  if (typeof factory !== "function") throw new Error(CAD_LIBRARY_MISSING_MESSAGE);
  const reader = factory({
    locateFile: (name) => new URL(name, base).href,
    // The library writes what it reads and why it fails on the console; the failure reaches the
    // user as our own message.
    print: () => {},
    printErr: () => {},
  });
  // The WebAssembly that does not come rejects the factory's promise.
  return reader.catch(() => {
    throw new Error(CAD_LIBRARY_MISSING_MESSAGE);
  });
}
