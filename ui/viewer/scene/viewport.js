// The interactive 3D view: scene, camera, lights, orbit controls and a render loop that draws only
// when something visible changed. It shows one part of the last loaded file at a time and reports
// its results and errors to the caller, never to the user.
import {
  Color,
  Group,
  LoadingManager,
  PerspectiveCamera,
  SRGBColorSpace,
  Scene,
  WebGLRenderer,
} from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { createFrameRequests } from "./frame-requests.js";
import { disposeParts, importModel } from "../formats/import.js";
import { createOffPageParser } from "../workers/off-page-parse.js";
import { createOrbitMotion } from "./orbit-motion.js";
import { createSceneHelpers, writeSeeThroughDepth } from "./scene-helpers.js";
import { createShaderWarmUp } from "./shader-warm-up.js";
import { createViewTools } from "./view-tools.js";

const MODEL_NOT_FOUND_MESSAGE = "Model not found";
export const WEBGL_UNAVAILABLE_MESSAGE =
  "The 3D view could not start because this system offers no WebGL graphics.";
export const LOAD_SUPERSEDED_MESSAGE = "A newer file was opened before this one finished loading.";

const CAMERA_FOV = 45;
const CAMERA_NEAR = 0.01;
const CAMERA_FAR = 5000;
const CAMERA_START = [4, 3, 5];
const MAX_PIXEL_RATIO = 2;
const DAMPING_FACTOR = 0.08;

const defaultImporter = { importModel, disposeParts };

// Builds the view inside `container`, which must already be in the page because its size is
// measured at once. `colors` holds the page's colours for the view (`background`, `gridCentre`,
// `gridLine`, and for the lines of the display modes `edge` and `wire`, as CSS colour texts);
// `importer` supplies importModel and disposeParts; `onLinesBuilt(seconds, mode)` hears how long
// the lines of a display mode took to build; `offPage` parses big files in a worker (see
// off-page-parse.js), by default one whose worker starts with the first big file: started with the
// view, it would compete with the start-up for the processor.
//
// Nothing is drawn unless asked for: whatever changes what the view shows calls
// viewer.requestFrame(), and one frame is drawn on the next animation frame. Tools that change the
// scene call it too.
export function createViewer(
  container,
  { colors, importer = defaultImporter, onLinesBuilt, offPage = createOffPageParser() },
) {
  const scene = new Scene();
  scene.background = new Color(colors.background);

  const camera = new PerspectiveCamera(CAMERA_FOV, 1, CAMERA_NEAR, CAMERA_FAR);
  camera.position.set(...CAMERA_START);

  const pixelRatio = Math.min(window.devicePixelRatio || 1, MAX_PIXEL_RATIO);
  const startSize = viewSize(container);
  const renderer = createRenderer(startSize, pixelRatio);
  // Sets the pixel ratio without resizing the canvas, which already has this size.
  renderer.setDrawingBufferSize(startSize.width, startSize.height, pixelRatio);
  renderer.outputColorSpace = SRGBColorSpace;
  container.append(renderer.domElement);

  // The keyboard listener is never attached, so arrow keys stay with the page.
  const controls = new OrbitControls(camera, renderer.domElement);
  controls.enableDamping = true;
  controls.dampingFactor = DAMPING_FACTOR;
  controls.target.set(0, 0, 0);
  controls.update();
  const updateControls = createOrbitMotion(camera, controls);

  // While a pointer holds the controls, every frame is drawn, as the pointer may move the camera
  // by steps too small for the controls to report; the inertia then keeps frames coming.
  let interacting = false;
  // Set when a new model is in the scene: the next frame is the one that first draws it.
  let markNextDraw = false;
  // Tools that follow the model (a section plane) place themselves before each draw; tools that
  // belong to one part (a measurement) hear when another part is shown.
  const beforeDraw = new Set();
  const partShown = new Set();
  const frames = createFrameRequests(() => {
    const moving = updateControls();
    for (const hook of beforeDraw) hook();
    if (markNextDraw) performance.mark("vorn:draw-start");
    drawScene();
    if (markNextDraw) performance.mark("vorn:model-drawn");
    markNextDraw = false;
    return moving || interacting;
  });
  controls.addEventListener("change", frames.request);
  controls.addEventListener("start", () => {
    interacting = true;
    frames.request();
  });
  controls.addEventListener("end", () => {
    interacting = false;
    frames.request();
  });
  // A context that comes back after a loss holds nothing until it is drawn again.
  renderer.domElement.addEventListener("webglcontextrestored", frames.request);

  // Textures of a file may finish loading after its import has returned.
  const resources = new LoadingManager();
  resources.onProgress = frames.request;
  resources.onError = frames.request;

  const tools = createViewTools({
    camera,
    controls,
    canvas: renderer.domElement,
    requestFrame: () => frames.request(),
    colors,
    onLinesBuilt,
  });

  const modelRoot = new Group();
  const drawScene = createShaderWarmUp(scene, () => renderer.render(scene, tools.activeCamera()), {
    hasModel: () => modelRoot.children.length > 0,
    requestFrame: () => frames.request(),
  });
  const helpers = createSceneHelpers(colors);
  scene.add(modelRoot, ...helpers);

  const viewer = {
    scene,
    camera,
    renderer,
    controls,
    modelRoot,
    resizeObserver: null,
    // The pending animation-frame request, or 0 while the view is at rest.
    get animationFrame() {
      return frames.pending;
    },
    parts: [],
    selectedIndex: 0,
    loadModel,
    selectModel,
    dispose,
    requestFrame: frames.request,
    // The view tools: resetView(), setView(name), setProjection(name), setUpAxis(axis),
    // setDisplayMode(mode), shownUpAxis(), isBackgroundAt(x, y), activeCamera() and their `state`.
    tools,
    // The part on screen, or undefined before the first load.
    get shownPart() {
      return viewer.parts[viewer.selectedIndex];
    },
    onBeforeDraw: (hook) => subscribe(beforeDraw, hook),
    onPartShown: (listener) => subscribe(partShown, listener),
  };

  let disposed = false;
  // The name of the file the parts came from, which tells the up axis of its format.
  let loadedFileName = "";

  function resize() {
    const { width, height } = viewSize(container);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    renderer.setSize(width, height);
    // three.js rounds the viewport but cuts the drawing buffer down; a viewport one pixel taller
    // or wider than the buffer would stretch the picture, so it is set to the buffer exactly.
    const ratio = renderer.getPixelRatio();
    const canvas = renderer.domElement;
    renderer.setViewport(0, 0, canvas.width / ratio, canvas.height / ratio);
    frames.request();
  }

  function showPart(index) {
    const part = Number.isInteger(index) && index >= 0 ? viewer.parts[index] : undefined;
    if (part === undefined) throw new Error(MODEL_NOT_FOUND_MESSAGE);
    modelRoot.clear();
    modelRoot.add(part.object);
    tools.showPart(part, loadedFileName);
    viewer.selectedIndex = index;
    for (const listener of partShown) listener(part);
    frames.request();
    return part.stats;
  }

  // The caller decides which load counts: one whose `signal` was aborted meanwhile (a newer file
  // took its place) never touches the scene and releases what it made. `sideFiles` reads the
  // files the model names beside itself (see side-files.js); `onProgress(share)` hears how far a
  // parse in the worker is. The bytes may go to the worker: the caller must not read them again.
  async function loadModel(fileName, bytes, { signal, sideFiles, onProgress, onReceived } = {}) {
    const isCancelled = () => disposed || signal?.aborted === true;
    let parts;
    try {
      parts = await importer.importModel(fileName, bytes, {
        manager: resources,
        signal,
        sideFiles,
        offPage,
        onProgress,
        onReceived,
      });
      performance.mark("vorn:parsed");
    } catch (error) {
      if (isCancelled()) throw supersededError();
      throw error;
    }
    if (isCancelled()) {
      importer.disposeParts(parts);
      throw supersededError();
    }
    if (!Array.isArray(parts) || parts.length === 0) throw new Error(MODEL_NOT_FOUND_MESSAGE);

    modelRoot.clear();
    tools.forgetPart();
    importer.disposeParts(viewer.parts);
    for (const part of parts) writeSeeThroughDepth(part.object);
    viewer.parts = parts;
    loadedFileName = fileName;
    showPart(0);
    markNextDraw = true;
    // A plate of a slicer project is listed as a heading over the objects on it; the whole build
    // of a file of several parts comes first.
    return parts.map(({ name, stats, whole, plate, onPlate }) => ({
      name,
      stats,
      ...(whole && { whole }),
      ...(plate && { plate }),
      ...(onPlate && { onPlate }),
    }));
  }

  function selectModel(index) {
    return showPart(index);
  }

  function dispose() {
    if (disposed) return;
    disposed = true;
    offPage?.dispose();
    frames.stop();
    beforeDraw.clear();
    partShown.clear();
    viewer.resizeObserver.disconnect();
    controls.dispose();
    tools.dispose();
    modelRoot.clear();
    importer.disposeParts(viewer.parts);
    viewer.parts = [];
    for (const helper of helpers) helper.dispose();
    renderer.dispose();
    // Hands the GL context back now rather than whenever the canvas is collected; browsers keep
    // only a few contexts alive at once.
    renderer.forceContextLoss();
    renderer.domElement.remove();
  }

  viewer.resizeObserver = new ResizeObserver(resize);
  viewer.resizeObserver.observe(container);
  resize();
  return viewer;
}

function viewSize(container) {
  return { width: Math.max(container.clientWidth, 1), height: Math.max(container.clientHeight, 1) };
}

// The context is made here rather than by three.js, which always asks for an alpha channel:
// the canvas is opaque, and a missing WebGL 2 becomes one plain message instead of a log entry.
// The canvas has the view's size before its context is made, as three.js will size it: resizing
// a WebGL canvas afterwards makes its drawing buffers anew, which costs as much as making them.
function createRenderer({ width, height }, pixelRatio) {
  const canvas = document.createElement("canvas");
  canvas.width = Math.floor(width * pixelRatio);
  canvas.height = Math.floor(height * pixelRatio);
  // The stencil buffer fills a section's cut faces.
  const options = {
    antialias: true,
    alpha: false,
    stencil: true,
    powerPreference: "high-performance",
  };
  const context = canvas.getContext("webgl2", { ...options, depth: true });
  if (!context) throw new Error(WEBGL_UNAVAILABLE_MESSAGE);
  try {
    return new WebGLRenderer({ ...options, canvas, context });
  } catch (cause) {
    throw new Error(WEBGL_UNAVAILABLE_MESSAGE, { cause });
  }
}

// Adds `entry` to `set` and returns what takes it out again.
function subscribe(set, entry) {
  set.add(entry);
  return () => set.delete(entry);
}

function supersededError() {
  const error = new Error(LOAD_SUPERSEDED_MESSAGE);
  error.name = "AbortError";
  return error;
}
