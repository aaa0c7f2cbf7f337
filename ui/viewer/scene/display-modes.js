// How a part's surfaces are drawn: shaded, shaded with its feature edges, or as a wireframe of
// all its edges. The lines hang under each mesh, so they follow its transform; each geometry's
// lines are built the first time a mode needs them and kept until the part is released, which
// disposes them with the part. Lines never answer a ray, so picking sees only the surfaces.
import { LineBasicMaterial, LineSegments } from "three";
import { DISPLAY_MODES } from "../choices.js";
import { buildEdgeGeometry } from "./feature-edges.js";

const LINE_KINDS = Object.freeze({ edges: { everyEdge: false }, wireframe: { everyEdge: true } });

const DEFAULT_COLORS = Object.freeze({ edge: "#0b0d10", wire: "#b7c7d8" });

// Keeps the lines built for each geometry, shared by every mesh (and part) that draws it.
export function createLineStore(colors = {}) {
  const built = { edges: new WeakMap(), wireframe: new WeakMap() };
  const materials = {
    edges: new LineBasicMaterial({ color: colors.edge || DEFAULT_COLORS.edge }),
    wireframe: new LineBasicMaterial({ color: colors.wire || DEFAULT_COLORS.wire }),
  };

  // The line geometry of `kind` for `geometry`, or null until built; `build` makes it if missing.
  function linesOf(kind, geometry, build) {
    let lines = built[kind].get(geometry);
    if (!lines && build) {
      lines = buildEdgeGeometry(geometry, LINE_KINDS[kind]);
      built[kind].set(geometry, lines);
    }
    return lines ?? null;
  }

  return { linesOf, materials };
}

// Shows `object` in `mode`. With `build` false, lines not built yet are left out (and the count of
// meshes still waiting is returned) so that a big model can be drawn first and its lines later.
export function applyDisplayMode(object, mode, store, { build = true } = {}) {
  if (!DISPLAY_MODES.includes(mode)) throw new Error(`Unknown display mode: ${mode}`);
  let waiting = 0;
  for (const mesh of surfaceMeshes(object)) {
    for (const kind of Object.keys(LINE_KINDS)) {
      const wanted = mode === kind;
      const lines = wanted ? store.linesOf(kind, mesh.geometry, build) : null;
      if (wanted && !lines) waiting += 1;
      showLines(mesh, kind, lines, store.materials[kind]);
    }
    for (const material of [mesh.material].flat()) {
      if (!material) continue;
      material.visible = mode !== "wireframe";
      // The surface steps back a little so that the lines on its edges are never half hidden.
      material.polygonOffset = mode === "edges";
      material.polygonOffsetFactor = 1;
      material.polygonOffsetUnits = 1;
    }
  }
  return waiting;
}

// The meshes of the model itself, without the line sets hung under them.
function surfaceMeshes(object) {
  const meshes = [];
  object.traverse((node) => {
    if (node.isMesh && node.geometry?.getAttribute("position")) meshes.push(node);
  });
  return meshes;
}

function showLines(mesh, kind, geometry, material) {
  let lines = mesh.children.find((child) => child.userData.lineKind === kind);
  if (!geometry) {
    if (lines) lines.visible = false;
    return;
  }
  if (!lines || lines.geometry !== geometry) {
    if (lines) mesh.remove(lines);
    lines = new LineSegments(geometry, material);
    lines.userData.lineKind = kind;
    lines.raycast = () => {};
    mesh.add(lines);
  }
  lines.visible = true;
}
