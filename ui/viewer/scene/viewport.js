// The interactive 3D view: scene, camera, lights, orbit controls and a render loop that draws only
// when something visible changed. It shows one part of the last loaded file at a time and reports
// its results and errors to the caller, never to the user. It is put together here from its
// parts: the surface (canvas, camera, controls), the draw loop, the view tools, the scene's
// helpers and the shelf of the loaded parts.
import { Color, Group, LoadingManager, Scene } from "three";
import { createAnimationPlayer } from "./animation.js";
import { createDrawLoop } from "./draw-loop.js";
import { createEnvironment } from "./environment.js";
import { disposeParts, importModel } from "../formats/import.js";
import { createModelShelf } from "./model-shelf.js";
import { createOffPageParser } from "../workers/off-page-parse.js";
import { createSceneHelpers } from "./scene-helpers.js";
import { createShaderWarmUp } from "./shader-warm-up.js";
import { createViewSurface } from "./view-surface.js";
import { createViewTools } from "./view-tools.js";

export { WEBGL_UNAVAILABLE_MESSAGE } from "./view-surface.js";
export { LOAD_SUPERSEDED_MESSAGE } from "./model-shelf.js";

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
  const surface = createViewSurface(container);
  const { camera, renderer, controls } = surface;
  const loop = createDrawLoop(
    { controls, updateControls: surface.updateControls, canvas: renderer.domElement },
    () => drawScene(),
  );
  const requestFrame = loop.request;

  // Textures of a file may finish loading after its import has returned.
  const resources = new LoadingManager();
  resources.onProgress = loop.request;
  resources.onError = loop.request;

  const tools = createViewTools({
    camera,
    controls,
    canvas: renderer.domElement,
    requestFrame,
    colors,
    onLinesBuilt,
  });

  const modelRoot = new Group();
  const drawScene = createShaderWarmUp(scene, () => renderer.render(scene, tools.activeCamera()), {
    hasModel: () => modelRoot.children.length > 0,
    requestFrame,
  });
  const helpers = createSceneHelpers(colors);
  scene.add(modelRoot, ...helpers);

  let disposed = false;
  const shelf = createModelShelf({
    modelRoot,
    tools,
    importer,
    imports: { manager: resources, offPage, renderer },
    requestFrame,
    isClosed: () => disposed,
    onNewModel: loop.markNextDraw,
  });

  const environment = createEnvironment(renderer);
  shelf.onPartShown(environment.show);
  const animation = createAnimationPlayer({ requestFrame, onMotion: loop.onMotion });
  shelf.onPartShown((part) => animation.show(part?.object));

  const viewer = {
    scene,
    camera,
    renderer,
    controls,
    modelRoot,
    resizeObserver: null,
    // The pending animation-frame request, or 0 while the view is at rest.
    get animationFrame() {
      return loop.pending;
    },
    get parts() {
      return shelf.parts;
    },
    get selectedIndex() {
      return shelf.selectedIndex;
    },
    loadModel: shelf.loadModel,
    selectModel: shelf.showPart,
    dispose,
    requestFrame: loop.request,
    // The view tools: resetView(), setView(name), setProjection(name), setUpAxis(axis),
    // setDisplayMode(mode), shownUpAxis(), isBackgroundAt(x, y), activeCamera() and their `state`.
    tools,
    // The part on screen, or undefined before the first load.
    get shownPart() {
      return shelf.parts[shelf.selectedIndex];
    },
    onBeforeDraw: loop.onBeforeDraw,
    onPartShown: shelf.onPartShown,
    // The shown model's animations: state, play(), pause(), select(index), seek(seconds) and
    // onChange(listener).
    animation,
  };

  function dispose() {
    if (disposed) return;
    disposed = true;
    offPage?.dispose();
    loop.stop();
    viewer.resizeObserver.disconnect();
    tools.dispose();
    shelf.dispose();
    environment.dispose();
    animation.dispose();
    for (const helper of helpers) helper.dispose();
    surface.dispose();
  }

  viewer.resizeObserver = new ResizeObserver(() => {
    surface.resize();
    loop.request();
  });
  viewer.resizeObserver.observe(container);
  surface.resize();
  loop.request();
  return viewer;
}
