// Points without faces (a scan's PLY, a glTF of POINTS, an OBJ of bare vertices) as three.js
// points, in the file's vertex colours or the default material's colour.
import { Points, PointsMaterial } from "three";
import { DEFAULT_COLOR } from "./default-material.js";

// The point size is in the view's pixels, not in the model's units: the model is always framed to
// fill the view, so a cloud spanning 1 mm reads exactly as one spanning 100 m, and the
// orthographic view ignores sizes in model units. Framed in a window of the default size, a
// scanned surface of N points puts about √N of them across some 400 pixels; points as wide as
// that gap close the surface without blotting its detail, kept between 2 pixels (less hardly
// shows on the dark background) and 6 (more turns a sparse cloud into confetti).
const FRAMED_PIXELS = 400;
const MIN_POINT_PIXELS = 2;
const MAX_POINT_PIXELS = 6;

export function pointSizeFor(count) {
  const gap = FRAMED_PIXELS / Math.sqrt(Math.max(count, 1));
  return Math.min(MAX_POINT_PIXELS, Math.max(MIN_POINT_PIXELS, gap));
}

// Vertex colours replace the plain colour rather than tint it.
export function pointsMaterialFor(geometry) {
  const vertexColors = geometry.hasAttribute("color");
  return new PointsMaterial({
    color: vertexColors ? 0xffffff : DEFAULT_COLOR,
    vertexColors,
    size: MIN_POINT_PIXELS,
    sizeAttenuation: false,
  });
}

export function pointsOf(geometry, name) {
  const points = new Points(geometry, pointsMaterialFor(geometry));
  points.name = name;
  return points;
}

// Sizes every point set under `root` for the number of points the part holds in all.
export function sizePoints(root, count) {
  const size = pointSizeFor(count);
  root.traverse((node) => {
    if (!node.isPoints) return;
    for (const material of [node.material].flat())
      if (material?.isPointsMaterial) material.size = size;
  });
}
