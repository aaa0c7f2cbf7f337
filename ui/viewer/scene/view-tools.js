// The view tools of the viewport: framing with the chosen up axis, the framed and the standard
// views, the projection and the display mode. They act on the viewport's camera, controls and
// shown part only, and say nothing to the user: lines that took long to build are reported to
// `onLinesBuilt` with their time in seconds.
import { Box3, Raycaster, Vector2, Vector3 } from "three";
import { DISPLAY_MODES } from "../choices.js";
import { applyDisplayMode, createLineStore } from "./display-modes.js";
import { frameObject } from "./framing.js";
import { createOrthographicTwin, followPerspective, PROJECTIONS } from "./projection.js";
import { applyStandardView, settleControls } from "../tools/standard-views.js";
import { partTurn, shownUpAxis, UP_AXES } from "../up-axis.js";

export function createViewTools({ camera, controls, canvas, requestFrame, colors, onLinesBuilt }) {
  const ortho = createOrthographicTwin();
  const lines = createLineStore(colors);
  const state = { upAxis: "y", projection: "perspective", displayMode: "shaded" };
  // The part on screen and the name of its file.
  let shown = null;
  let fileName = "";
  let pendingLines = 0;
  // Where framing put the orbit target: the shown model's centre, which the standard views face.
  let framedTarget = null;

  const requireOneOf = (list, value, what) => {
    if (!list.includes(value)) throw new Error(`Unknown ${what}: ${value}`);
  };

  function frame() {
    if (!shown) return;
    frameObject(shown.object, camera, controls, partTurn(fileName, state.upAxis));
    framedTarget = controls.target.clone();
  }

  // Shows the display mode on the shown part. Lines the part lacks are built after the next
  // frame when `later`, so that a newly shown model appears at once.
  function showMode(later) {
    clearTimeout(pendingLines);
    if (!shown) return;
    const part = shown;
    const missing = applyDisplayMode(part.object, state.displayMode, lines, { build: false });
    if (missing === 0) return;
    if (later) pendingLines = setTimeout(() => shown === part && buildLines(), 0);
    else buildLines();
  }

  function buildLines() {
    const started = performance.now();
    applyDisplayMode(shown.object, state.displayMode, lines);
    requestFrame();
    onLinesBuilt?.((performance.now() - started) / 1000, state.displayMode);
  }

  return {
    state,
    // The camera the picture is drawn through.
    activeCamera() {
      if (state.projection === "perspective") return camera;
      followPerspective(ortho, camera, controls.target);
      return ortho;
    },
    // A part has just been put on screen (a load or a selection): it is framed and drawn in the
    // current mode.
    showPart(part, name) {
      shown = part;
      fileName = name;
      frame();
      showMode(true);
    },
    forgetPart() {
      clearTimeout(pendingLines);
      shown = null;
      framedTarget = null;
    },
    // The up axis the shown file stands on: its format's, or the user's choice.
    shownUpAxis: () => (shown ? shownUpAxis(fileName, state.upAxis) : state.upAxis),
    resetView() {
      settleControls(controls);
      frame();
      requestFrame();
    },
    setView(name) {
      applyStandardView(name, camera, controls, framedTarget ?? controls.target);
      requestFrame();
    },
    setProjection(projection) {
      requireOneOf(PROJECTIONS, projection, "projection");
      state.projection = projection;
      requestFrame();
    },
    setUpAxis(axis) {
      requireOneOf(UP_AXES, axis, "up axis");
      if (axis === state.upAxis) return;
      state.upAxis = axis;
      settleControls(controls);
      frame();
      requestFrame();
    },
    setDisplayMode(mode) {
      requireOneOf(DISPLAY_MODES, mode, "display mode");
      state.displayMode = mode;
      showMode(false);
      requestFrame();
    },
    // Whether the point of the canvas at the given client position shows no part of the model.
    isBackgroundAt(clientX, clientY) {
      if (!shown) return true;
      const box = canvas.getBoundingClientRect();
      const pointer = new Vector2(
        ((clientX - box.left) / Math.max(box.width, 1)) * 2 - 1,
        -((clientY - box.top) / Math.max(box.height, 1)) * 2 + 1,
      );
      const ray = new Raycaster();
      ray.setFromCamera(pointer, this.activeCamera());
      // A point of a cloud is under the pointer within a hundredth of the model's size, a few
      // pixels as it is framed; three.js's own reach of one unit would take in a fifth of it.
      const size = new Box3().setFromObject(shown.object).getSize(new Vector3()).length();
      ray.params.Points.threshold = size / 100;
      return ray.intersectObject(shown.object, true).length === 0;
    },
    dispose() {
      clearTimeout(pendingLines);
      for (const material of Object.values(lines.materials)) material.dispose();
    },
  };
}
