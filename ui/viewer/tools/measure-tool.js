// The measuring tool: two clicks on the shown part set two points, and the tool reports the
// distance between them and its X, Y and Z components in the file's own numbers. Both points and
// the line between them are drawn over the model. A third click starts a new measurement.
//
// Points are kept in the file's axes and placed in the view before each draw, so they stay on
// the model when it is framed or turned anew.
import {
  BufferGeometry,
  Color,
  Float32BufferAttribute,
  Group,
  Line,
  LineBasicMaterial,
  Matrix4,
  Points,
  PointsMaterial,
} from "three";
import { fileFrameOf } from "../formats/orientation.js";
import { distanceBetween } from "./snapping.js";
import { pickSurfacePoint } from "./surface-pick.js";

// A press that moves further than this before its release is an orbit, not a click.
const CLICK_SLOP_PIXELS = 4;
const MARKER_PIXELS = 9;
const OVERLAY_ORDER = 10;

// `viewer` gives scene, camera, renderer, requestFrame and onBeforeDraw; `color` is a CSS colour.
// `onChange(reading)` hears every change: null, or { points, distance, x, y, z } where `points`
// holds one or two points as { x, y, z } in the file's numbers and the rest is set once both are.
export function createMeasureTool(viewer, { color, onChange = () => {} }) {
  const canvas = viewer.renderer.domElement;
  const markers = createMarkers(color);
  let target = null;
  let points = [];
  let active = false;
  let press = null;
  let stopHook = () => {};

  function start(object) {
    target = object;
    if (active) return;
    active = true;
    canvas.addEventListener("pointerdown", onPointerDown);
    canvas.addEventListener("pointerup", onPointerUp);
    viewer.scene.add(markers.group);
    stopHook = viewer.onBeforeDraw(placeMarkers);
  }

  function stop() {
    clear();
    if (!active) return;
    active = false;
    canvas.removeEventListener("pointerdown", onPointerDown);
    canvas.removeEventListener("pointerup", onPointerUp);
    viewer.scene.remove(markers.group);
    stopHook();
    viewer.requestFrame();
  }

  function clear() {
    if (points.length === 0) return;
    points = [];
    report();
  }

  // Adds the point under `pixel` (CSS pixels from the canvas's corner); true when there was one.
  function pickAt(pixel) {
    if (!active || !target) return false;
    const rect = canvas.getBoundingClientRect();
    const size = { width: rect.width, height: rect.height };
    // The view may be drawn through another camera than the perspective one (a parallel view).
    const camera = viewer.tools?.activeCamera() ?? viewer.camera;
    const world = pickSurfacePoint(target, camera, pixel, size);
    if (!world) return false;
    if (points.length === 2) points = [];
    points.push(world.applyMatrix4(toFileMatrix()));
    report();
    return true;
  }

  function onPointerDown(event) {
    press = event.button === 0 ? { x: event.clientX, y: event.clientY } : null;
  }

  function onPointerUp(event) {
    if (!press || event.button !== 0) return;
    const moved = Math.hypot(event.clientX - press.x, event.clientY - press.y);
    press = null;
    if (moved > CLICK_SLOP_PIXELS) return;
    const rect = canvas.getBoundingClientRect();
    pickAt({ x: event.clientX - rect.left, y: event.clientY - rect.top });
  }

  function toFileMatrix() {
    target.updateWorldMatrix(true, true);
    return new Matrix4().copy(fileFrameOf(target).matrixWorld).invert();
  }

  function placeMarkers() {
    if (!target || points.length === 0) return markers.show([]);
    const toView = fileFrameOf(target).matrixWorld;
    markers.show(points.map((point) => point.clone().applyMatrix4(toView)));
  }

  function report() {
    placeMarkers();
    viewer.requestFrame();
    onChange(reading());
  }

  function reading() {
    if (points.length === 0) return null;
    const plain = points.map(({ x, y, z }) => ({ x, y, z }));
    if (points.length < 2) return { points: plain };
    return { points: plain, ...distanceBetween(points[0], points[1]) };
  }

  function dispose() {
    stop();
    markers.dispose();
  }

  return {
    start,
    stop,
    clear,
    pickAt,
    dispose,
    get isOn() {
      return active;
    },
    get reading() {
      return reading();
    },
  };
}

// Two dots and the line between them, drawn over everything.
function createMarkers(color) {
  const group = new Group();
  group.name = "measurement";
  const overlay = { color: new Color(color), depthTest: false, depthWrite: false };
  // One array of two points for both; the draw range says how many are set.
  const positions = new Float32BufferAttribute(new Float32Array(6), 3);
  const dotGeometry = new BufferGeometry().setAttribute("position", positions);
  const lineGeometry = new BufferGeometry().setAttribute("position", positions);
  const dotMaterial = new PointsMaterial({
    ...overlay,
    size: MARKER_PIXELS,
    sizeAttenuation: false,
  });
  const lineMaterial = new LineBasicMaterial(overlay);
  const dots = new Points(dotGeometry, dotMaterial);
  const line = new Line(lineGeometry, lineMaterial);
  for (const object of [line, dots]) {
    object.renderOrder = OVERLAY_ORDER;
    object.frustumCulled = false;
    group.add(object);
  }

  function show(points) {
    points.forEach((point, index) => positions.setXYZ(index, point.x, point.y, point.z));
    positions.needsUpdate = true;
    dotGeometry.setDrawRange(0, points.length);
    line.visible = points.length === 2;
    dots.visible = points.length > 0;
  }

  function dispose() {
    for (const resource of [dotGeometry, lineGeometry, dotMaterial, lineMaterial])
      resource.dispose();
  }

  return { group, show, dispose };
}
