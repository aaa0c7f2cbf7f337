// Shows a slicer project's colours on the parsed 3MF build: every object and part in the colour
// of the filament it prints with, painted triangles split into their painted pieces, each in its
// filament's colour. Also tells which plate each build item stands on. The 3MF parser drops all
// of this, so the package's own model parts are read again here and walked side by side with
// the parser's group, which mirrors them: one child per build item, one child per component,
// one mesh per mesh object. Where the two differ, that branch is left as the parser made it.
import { createPainter } from "./painter.js";
import {
  readBambuFilamentColours,
  readBambuModelSettings,
  readPrusaFilamentColours,
  readPrusaModelConfig,
} from "./settings.js";
import { findModelTarget, partLookup, parseXml } from "../threemf/part-names.js";

const BAMBU_MODEL = "metadata/model_settings.config";
const BAMBU_PROJECT = "metadata/project_settings.config";
const PRUSA_MODEL = "metadata/slic3r_pe_model.config";
const PRUSA_PROJECT = "metadata/slic3r_pe.config";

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
function readSlicerProject(entries) {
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
