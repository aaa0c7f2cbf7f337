// Paints the meshes of a slicer project: every mesh in the colour of the filament it prints with,
// painted triangles split into their painted pieces, each in its filament's colour.
import { BufferGeometry, Color, Float32BufferAttribute, MeshPhongMaterial } from "three";
import { freeGeometryArrays } from "../../free-memory.js";
import { MAX_PAINT_CODES, refusals } from "../../limits.js";
import { paintedPieces } from "./paint-decoder.js";

const PAINT_ATTRIBUTES = ["paint_color", "slic3rpe:mmu_segmentation"];

// For filaments that the project names but gives no colour: distinct, light enough to be lit.
const SPARE_COLOURS = ["#E8E8E8", "#3A8EE6", "#E64A3A", "#3AC96A", "#F2C230", "#A35CE0"];

// Paints meshes in the colours of `project` (the slicer settings of the package); what it made
// in place of the parser's geometry is shared by the copies of an object.
export function createPainter(project) {
  // Copies of one object share its geometry; each copy in the same colours gets the same new
  // geometry and material.
  const made = new Map();
  const replaced = new Set();
  let paintCodes = 0;

  const colourOf = (extruder) =>
    project.colours[extruder - 1] ?? SPARE_COLOURS[(extruder - 1) % SPARE_COLOURS.length];

  return {
    paint(mesh, meshElement, object, context) {
      const geometry = mesh.geometry;
      const triangles = meshElement.getElementsByTagName("triangle");
      const index = geometry.index;
      // Only a mesh without core 3MF colours, as the parser built it from the file's triangles.
      if (!index || index.count !== triangles.length * 3 || usesProperties(object, triangles)) {
        return;
      }
      const baseOf = baseExtruders(project, object, context);
      const paint = paintTexts(triangles);
      const key = `${geometry.uuid} ${baseOf.key}`;
      if (!made.has(key)) {
        // Each code may become a piece to draw; geometry shared by copies is drawn once.
        for (const text of paint.values()) paintCodes += text.length;
        if (paintCodes > MAX_PAINT_CODES) throw refusals.paintCodes(paintCodes);
        made.set(
          key,
          paint.size === 0 && baseOf.uniform
            ? { geometry, material: flatMaterial({ color: colourOf(baseOf(0)) }) }
            : {
                geometry: paintedGeometry(geometry, baseOf, paint, colourOf),
                material: flatMaterial({ vertexColors: true }),
              },
        );
      }
      const result = made.get(key);
      if (result.geometry !== geometry) replaced.add(geometry);
      mesh.geometry = result.geometry;
      mesh.material = result.material;
    },
    // Frees the arrays of parser geometries that no node draws any longer.
    releaseReplaced(group) {
      group.traverse((node) => replaced.delete(node.geometry));
      for (const geometry of replaced) {
        geometry.dispose();
        freeGeometryArrays(geometry);
      }
    },
  };
}

function flatMaterial(options) {
  return new MeshPhongMaterial({ flatShading: true, ...options });
}

function usesProperties(object, triangles) {
  if (object.element.hasAttribute("pid")) return true;
  for (const triangle of triangles) if (triangle.hasAttribute("pid")) return true;
  return false;
}

// The filament of each triangle before painting, as a function of the triangle's index with a
// `key` that tells equal assignments apart and `uniform` when one filament covers the mesh.
function baseExtruders(project, object, context) {
  const prusa = project.prusaObjects.get(object.id);
  if (prusa !== undefined) {
    const fallback = prusa.extruder || 1;
    const ranges = prusa.volumes.map((v) => ({ ...v, extruder: v.extruder || fallback }));
    const baseOf = (triangle) =>
      ranges.find((range) => triangle >= range.first && triangle <= range.last)?.extruder ??
      fallback;
    baseOf.key = `${fallback}:${ranges.map((r) => `${r.first}-${r.last}=${r.extruder}`)}`;
    baseOf.uniform = ranges.every((range) => range.extruder === fallback);
    return baseOf;
  }
  const settings = project.bambuObjects.get(context.rootId);
  const parts = settings?.parts ?? [];
  const byId = parts.some((part) => part.id === context.partId);
  const part = byId
    ? parts.find((p) => p.id === context.partId)
    : context.partId !== null
      ? parts[context.partIndex]
      : undefined;
  const extruder = part?.extruder || settings?.extruder || 1;
  const baseOf = () => extruder;
  baseOf.key = String(extruder);
  baseOf.uniform = true;
  return baseOf;
}

// The paint text of every painted triangle, by triangle index.
function paintTexts(triangles) {
  const paint = new Map();
  for (let i = 0; i < triangles.length; i++) {
    for (const name of PAINT_ATTRIBUTES) {
      const text = triangles[i].getAttribute(name);
      if (text) {
        paint.set(i, text);
        break;
      }
    }
  }
  return paint;
}

// A geometry of separate triangles with a colour per corner: unpainted triangles as they are,
// painted ones as their painted pieces. It keeps the counts of the file's own mesh for the stats.
function paintedGeometry(source, baseOf, paint, colourOf) {
  const positions = source.getAttribute("position");
  const index = source.index;
  const corner = (i) => {
    const vertex = index.getX(i);
    return [positions.getX(vertex), positions.getY(vertex), positions.getZ(vertex)];
  };
  const linear = new Map();
  const colour = (extruder) => {
    if (!linear.has(extruder)) linear.set(extruder, new Color(colourOf(extruder)));
    return linear.get(extruder);
  };
  const triangles = index.count / 3;
  // A paint text of n codes makes at most n pieces.
  let bound = triangles - paint.size;
  for (const text of paint.values()) bound += text.length;
  const points = new Float32Array(9 * bound);
  const colours = new Float32Array(9 * bound);
  let length = 0;
  const emit = (corners, extruder) => {
    const { r, g, b } = colour(extruder);
    for (const point of corners) {
      points.set(point, length);
      colours[length] = r;
      colours[length + 1] = g;
      colours[length + 2] = b;
      length += 3;
    }
  };
  for (let t = 0; t < triangles; t++) {
    const corners = [corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)];
    const base = baseOf(t);
    const pieces = paint.has(t) ? paintedPieces(...corners, paint.get(t)) : null;
    if (pieces === null) emit(corners, base);
    else for (const piece of pieces) emit(piece.corners, piece.state === 0 ? base : piece.state);
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new Float32BufferAttribute(points.slice(0, length), 3));
  geometry.setAttribute("color", new Float32BufferAttribute(colours.slice(0, length), 3));
  geometry.userData.fileCounts = { vertices: positions.count, faces: triangles };
  return geometry;
}
