// Screen-space arithmetic of picking: where a point of the view lands on the canvas, and which of
// several points lies nearest the pointer within a snapping distance.
import { Vector3 } from "three";

// The canvas pixel (from its top left corner) of a point in view coordinates, or null when the
// point is behind the camera. `size` is the canvas's { width, height } in CSS pixels.
// `scratch` spares a new vector per call in long loops.
export function toPixel(point, camera, size, scratch = new Vector3()) {
  const projected = scratch.copy(point).project(camera);
  if (projected.z > 1 || projected.z < -1) return null;
  return {
    x: ((projected.x + 1) / 2) * size.width,
    y: ((1 - projected.y) / 2) * size.height,
  };
}

// The index of the point nearest `pixel` whose own pixel lies within `radius`, or -1.
export function nearestWithin(points, pixel, camera, size, radius) {
  let best = -1;
  let bestDistance = radius;
  points.forEach((point, index) => {
    const at = toPixel(point, camera, size);
    if (!at) return;
    const distance = Math.hypot(at.x - pixel.x, at.y - pixel.y);
    if (distance <= bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return best;
}

// The X, Y and Z components of the way from `a` to `b` (each as a length, without sign) and
// its whole length.
export function distanceBetween(a, b) {
  const x = Math.abs(b.x - a.x);
  const y = Math.abs(b.y - a.y);
  const z = Math.abs(b.z - a.z);
  return { distance: Math.hypot(x, y, z), x, y, z };
}
