// Where a section cuts: a plane across one of the view's axes, placed by a fraction of the shown
// model's extent along that axis. Unflipped it keeps what lies below the cut on that axis (the
// lower x, y or z), flipped what lies above.
import { Plane, Vector3 } from "three";

// The extent of a box (the shown part's, in the view's coordinates) along `axis`: { min, max }.
export function axisExtent(box, axis) {
  return box.isEmpty() ? { min: 0, max: 0 } : { min: box.min[axis], max: box.max[axis] };
}

// The place of the cut along the axis for a fraction from 0 (the lowest point) to 1 (the highest).
export function sectionPosition({ min, max }, fraction) {
  const clamped = Math.min(Math.max(Number.isFinite(fraction) ? fraction : 0.5, 0), 1);
  return min + (max - min) * clamped;
}

// Sets `plane` to the cut; three.js keeps what lies on the side the normal points to.
export function sectionPlane(axis, position, flipped, plane = new Plane()) {
  const normal = new Vector3();
  normal[axis] = flipped ? 1 : -1;
  return plane.set(normal, flipped ? -position : position);
}
