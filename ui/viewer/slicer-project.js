// Shows a slicer project's colours on the parsed 3MF build: every object and part in the colour
// of the filament it prints with, painted triangles split into their painted pieces, each in its
// filament's colour. Also tells which plate each build item stands on. The 3MF parser drops all
// of this, so the package's own model parts are read again here and walked side by side with
// the parser's group, which mirrors them: one child per build item, one child per component,
// one mesh per mesh object. Where the two differ, that branch is left as the parser made it.
import { BufferGeometry, Color, Float32BufferAttribute, MeshPhongMaterial } from "three";
import { freeGeometryArrays } from "./free-memory.js";
import { MAX_PAINT_CODES, refusals } from "./limits.js";
import { paintedPieces } from "./paint-decoder.js";
import {
  readBambuFilamentColours,
  readBambuModelSettings,
  readPrusaFilamentColours,
  readPrusaModelConfig,
} from "./slicer-config.js";
import { findModelTarget, partLookup, parseXml } from "./threemf-parts.js";

const BAMBU_MODEL = "metadata/model_settings.config";
const BAMBU_PROJECT = "metadata/project_settings.config";
const PRUSA_MODEL = "metadata/slic3r_pe_model.config";
const PRUSA_PROJECT = "metadata/slic3r_pe.config";
const PAINT_ATTRIBUTES = ["paint_color", "slic3rpe:mmu_segmentation"];

// For filaments that the project names but gives no colour: distinct, light enough to be lit.
const SPARE_COLOURS = ["#E8E8E8", "#3A8EE6", "#E64A3A", "#3AC96A", "#F2C230", "#A35CE0"];

// Deeper component nesting than this is no slicer project; the walk stops there.
const MAX_DEPTH = 32;

// Colours the parser's `group` of the package `entries` (the unzipped package as written) and
// records on each build item's child its plate, as userData.plate = { number, name }. Does
// nothing for a package that no slicer wrote.
export function dressSlicerProject(group, entries) {
  const project = readSlicerProject(entries);
  if (project === null) return;
  const model = readPackageModel(entries);
  if (model === null || model.items.length !== group.children.length) return;
  const painter = createPainter(project);
  group.children.forEach((child, index) => {
    const item = model.items[index];
    const context = { rootId: item.objectId, partId: null, partIndex: 0 };
    walk(child, model.objectOf(item.part, item.objectId), context, 0);
  });
  painter.releaseReplaced(group);
  markPlates(group, model.items, project.plates);

  function walk(node, object, context, depth) {
    if (object === null || depth > MAX_DEPTH) return;
    const mesh = childElement(object.element, "mesh");
    if (mesh !== null) {
      const [only] = node.children;
      if (node.children.length === 1 && only.isMesh) painter.paint(only, mesh, object, context);
      return;
    }
    const components = componentsOf(object.element);
    if (components.length !== node.children.length) return;
    components.forEach((component, index) => {
      const path = component.getAttribute("p:path");
      const part = path ? model.lookupPart(path) : object.part;
      const id = component.getAttribute("objectid") ?? "";
      // The first level of components are the parts of a slicer's object.
      const inner = depth === 0 ? { ...context, partId: id, partIndex: index } : context;
      walk(node.children[index], model.objectOf(part, id), inner, depth + 1);
    });
  }
}

// The slicer settings of the package, or null when it has none.
export function readSlicerProject(entries) {
  const byName = new Map(Object.keys(entries).map((name) => [name.toLowerCase(), name]));
  const text = (name) =>
    byName.has(name) ? new TextDecoder().decode(entries[byName.get(name)]) : null;
  const bambuModel = text(BAMBU_MODEL);
  const bambuProject = text(BAMBU_PROJECT);
  const prusaModel = text(PRUSA_MODEL);
  const prusaProject = text(PRUSA_PROJECT);
  if (
    bambuModel === null &&
    bambuProject === null &&
    prusaModel === null &&
    prusaProject === null
  ) {
    return null;
  }
  const bambu = readBambuModelSettings(bambuModel ?? "");
  return {
    colours:
      bambuProject !== null
        ? readBambuFilamentColours(bambuProject)
        : readPrusaFilamentColours(prusaProject ?? ""),
    bambuObjects: bambu.objects,
    plates: bambu.plates,
    prusaObjects: readPrusaModelConfig(prusaModel ?? ""),
  };
}

// The root model part's build items and a way to find any part's objects, read from the package
// as written: a component's "p:path" names the part that holds its object.
function readPackageModel(entries) {
  const names = Object.keys(entries);
  const relationships = names.find((name) => /^_rels\/\.rels$/i.test(name));
  if (relationships === undefined) return null;
  const target = findModelTarget(parseXml(entries[relationships]));
  const lookupPart = partLookup(names);
  const root = target ? lookupPart(target) : null;
  if (root === null) return null;

  const objectTables = new Map();
  const objectsOfPart = (part) => {
    if (!objectTables.has(part)) {
      const table = new Map();
      const document = parseXml(entries[part]);
      // A later object with the same id replaces the earlier one, as in the parser.
      for (const object of document.querySelectorAll("resources > object")) {
        table.set(object.getAttribute("id") ?? "", object);
      }
      objectTables.set(part, { document, table });
    }
    return objectTables.get(part);
  };
  const objectOf = (part, id) => {
    const element = part === null ? undefined : objectsOfPart(part).table.get(id);
    return element === undefined ? null : { part, id, element };
  };
  const items = [...objectsOfPart(root).document.querySelectorAll("build > item")].map((item) => ({
    part: root,
    objectId: item.getAttribute("objectid") ?? "",
  }));
  return { items, objectOf, lookupPart };
}

// Gives each build item's child the plate that lists it: plate entries name an object and which
// of its build items (its instance, counted in build order).
function markPlates(group, items, plates) {
  const seen = new Map();
  const itemIndex = new Map();
  items.forEach((item, index) => {
    const instance = seen.get(item.objectId) ?? 0;
    seen.set(item.objectId, instance + 1);
    itemIndex.set(`${item.objectId}#${instance}`, index);
  });
  for (const plate of plates) {
    for (const { objectId, instance } of plate.instances) {
      const index = itemIndex.get(`${objectId}#${instance}`);
      const child = index === undefined ? undefined : group.children[index];
      if (child !== undefined && child.userData.plate === undefined) {
        child.userData.plate = { number: plate.number, name: plate.name };
      }
    }
  }
}

function createPainter(project) {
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

function childElement(element, name) {
  for (const child of element.children) if (child.localName === name) return child;
  return null;
}

function componentsOf(object) {
  const components = childElement(object, "components");
  return components === null
    ? []
    : [...components.children].filter((child) => child.localName === "component");
}
