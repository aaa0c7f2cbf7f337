// The parts of the last loaded file and which of them the view shows, one at a time.
import { writeSeeThroughDepth } from "./scene-helpers.js";
import { subscribe } from "./draw-loop.js";

export const MODEL_NOT_FOUND_MESSAGE = "Model not found";
export const LOAD_SUPERSEDED_MESSAGE = "A newer file was opened before this one finished loading.";

// `modelRoot` is the scene's group that holds the shown part; `tools` the view tools, which
// follow the shown part; `importer` supplies importModel and disposeParts; `imports` what every
// import gets (the loading manager of its textures, the off-page parser); `isClosed()` tells
// whether the view was disposed; `onNewModel()` hears that a load put a new model in the scene.
export function createModelShelf({
  modelRoot,
  tools,
  importer,
  imports,
  requestFrame,
  isClosed,
  onNewModel,
}) {
  let parts = [];
  let selectedIndex = 0;
  // The name of the file the parts came from, which tells the up axis of its format.
  let loadedFileName = "";
  // Tools that belong to one part (a measurement) hear when another part is shown.
  const partShown = new Set();

  function showPart(index) {
    const part = Number.isInteger(index) && index >= 0 ? parts[index] : undefined;
    if (part === undefined) throw new Error(MODEL_NOT_FOUND_MESSAGE);
    modelRoot.clear();
    modelRoot.add(part.object);
    tools.showPart(part, loadedFileName);
    selectedIndex = index;
    for (const listener of partShown) listener(part);
    requestFrame();
    return part.stats;
  }

  // The caller decides which load counts: one whose `signal` was aborted meanwhile (a newer file
  // took its place) never touches the scene and releases what it made. `sideFiles` reads the
  // files the model names beside itself (see side-files.js); `onProgress(share)` hears how far a
  // parse in the worker is. The bytes may go to the worker: the caller must not read them again.
  async function loadModel(fileName, bytes, { signal, sideFiles, onProgress, onReceived } = {}) {
    const isCancelled = () => isClosed() || signal?.aborted === true;
    let loaded;
    try {
      loaded = await importer.importModel(fileName, bytes, {
        ...imports,
        signal,
        sideFiles,
        onProgress,
        onReceived,
      });
      performance.mark("vorn:parsed");
    } catch (error) {
      if (isCancelled()) throw supersededError();
      throw error;
    }
    if (isCancelled()) {
      importer.disposeParts(loaded);
      throw supersededError();
    }
    if (!Array.isArray(loaded) || loaded.length === 0) throw new Error(MODEL_NOT_FOUND_MESSAGE);

    modelRoot.clear();
    tools.forgetPart();
    importer.disposeParts(parts);
    for (const part of loaded) writeSeeThroughDepth(part.object);
    parts = loaded;
    loadedFileName = fileName;
    showPart(0);
    onNewModel();
    // A plate of a slicer project is listed as a heading over the objects on it; the whole build
    // of a file of several parts comes first.
    return loaded.map(({ name, stats, whole, plate, onPlate }) => ({
      name,
      stats,
      ...(whole && { whole }),
      ...(plate && { plate }),
      ...(onPlate && { onPlate }),
    }));
  }

  function dispose() {
    partShown.clear();
    modelRoot.clear();
    importer.disposeParts(parts);
    parts = [];
  }

  return {
    get parts() {
      return parts;
    },
    get selectedIndex() {
      return selectedIndex;
    },
    showPart,
    loadModel,
    onPartShown: (listener) => subscribe(partShown, listener),
    dispose,
  };
}

function supersededError() {
  const error = new Error(LOAD_SUPERSEDED_MESSAGE);
  error.name = "AbortError";
  return error;
}
