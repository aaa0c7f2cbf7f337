// The view's surface: the canvas with its WebGL renderer, the camera that looks through it and the
// orbit controls that move the camera, kept at the size of the container they fill.
import { PerspectiveCamera, SRGBColorSpace, WebGLRenderer } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { createOrbitMotion } from "./orbit-motion.js";

export const WEBGL_UNAVAILABLE_MESSAGE =
  "The 3D view could not start because this system offers no WebGL graphics.";

const CAMERA_FOV = 45;
const CAMERA_NEAR = 0.01;
const CAMERA_FAR = 5000;
const CAMERA_START = [4, 3, 5];
const MAX_PIXEL_RATIO = 2;
const DAMPING_FACTOR = 0.08;

// `container` must already be in the page because its size is measured at once.
// `updateControls()` moves the camera by the controls' inertia and tells whether it still moves;
// `resize()` fits the camera and the renderer to the container again.
export function createViewSurface(container) {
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
  }

  function dispose() {
    controls.dispose();
    renderer.dispose();
    // Hands the GL context back now rather than whenever the canvas is collected; browsers keep
    // only a few contexts alive at once.
    renderer.forceContextLoss();
    renderer.domElement.remove();
  }

  return { camera, renderer, controls, updateControls, resize, dispose };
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
