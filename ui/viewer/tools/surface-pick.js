// Finds the point of the shown part under the pointer: the nearest visible surface point, moved
// onto a corner of the hit triangle when that corner is within a few pixels of the pointer. Where
// the pointer misses the surface, a vertex within those pixels is taken (a corner on the outline,
// or a point of a point cloud, which has no surface to hit).
import { Raycaster, Vector2, Vector3 } from "three";
import { nearestWithin, toPixel } from "./snapping.js";

const SNAP_PIXELS = 8;

// `pixel` is the pointer on the canvas in CSS pixels, `size` the canvas's { width, height }.
// Returns a point in view coordinates, or null when nothing of the part is there.
export function pickSurfacePoint(object, camera, pixel, size, radius = SNAP_PIXELS) {
  const pointer = new Vector2((pixel.x / size.width) * 2 - 1, 1 - (pixel.y / size.height) * 2);
  const raycaster = new Raycaster();
  raycaster.setFromCamera(pointer, camera);
  // Points have no surface to hit; within three.js's reach of one unit a dense cloud would hand
  // back a hit for most of its points, which are found by their pixels below instead.
  raycaster.params.Points.threshold = 0;
  const hit = raycaster.intersectObject(object, true).find(isShownSurface);
  if (hit) {
    const kept = keptBy(materialOf(hit.object, hit.face));
    const corners = hit.face ? triangleCorners(hit).filter(kept) : [];
    const snapped = nearestWithin(corners, pixel, camera, size, radius);
    return snapped >= 0 ? corners[snapped] : hit.point.clone();
  }
  return nearestVertex(object, camera, pixel, size, radius);
}

// A hit counts where the surface is drawn: on a mesh, and not on a side a section cuts away.
function isShownSurface(hit) {
  return hit.object.isMesh && keptBy(materialOf(hit.object, hit.face))(hit.point);
}

function materialOf(mesh, face) {
  const materials = [mesh.material].flat();
  return materials[face?.materialIndex ?? 0] ?? materials[0];
}

// Tells whether a point in view coordinates is drawn with `material`'s clipping planes.
function keptBy(material) {
  const planes = material?.clippingPlanes ?? [];
  return (point) => planes.every((plane) => plane.distanceToPoint(point) >= 0);
}

function triangleCorners({ object, face }) {
  const position = object.geometry.getAttribute("position");
  return [face.a, face.b, face.c].map((vertex) =>
    new Vector3().fromBufferAttribute(position, vertex).applyMatrix4(object.matrixWorld),
  );
}

// The vertex of the part whose pixel is nearest `pixel` within `radius`, or null. Big parts have
// millions of vertices, so one vector is reused rather than one made per vertex.
function nearestVertex(object, camera, pixel, size, radius) {
  const vertex = new Vector3();
  const scratch = new Vector3();
  let best = null;
  let bestDistance = radius;
  object.traverse((node) => {
    const drawn = node.isMesh || node.isPoints;
    const position = drawn ? node.geometry?.getAttribute("position") : undefined;
    if (!position) return;
    const kept = keptBy(materialOf(node));
    for (let i = 0; i < position.count; i++) {
      vertex.fromBufferAttribute(position, i).applyMatrix4(node.matrixWorld);
      if (!kept(vertex)) continue;
      const at = toPixel(vertex, camera, size, scratch);
      if (!at) continue;
      const distance = Math.hypot(at.x - pixel.x, at.y - pixel.y);
      if (distance <= bestDistance) {
        best = vertex.clone();
        bestDistance = distance;
      }
    }
  });
  return best;
}
