// Rewrites a 3MF package that spreads its objects over several model parts (the 3MF Production
// Extension) into one model part, because the 3MF parser shows only the root part's build and
// resolves object ids in one package-wide table.
import { findModelTarget, isModelPart, parseXml, partLookup } from "./part-names.js";
import { endOf } from "./part-outline.js";

const PRODUCTION_NAMESPACE = "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";
const PACKAGE_RELATIONSHIPS = /^_rels\/\.rels$/i;
const MODEL_RELATIONSHIPS = /_rels\/[^/]*\.model\.rels$/i;
const P_PATH = new TextEncoder().encode("p:path");

// The entries of the package rewritten with a single model part, or null when the package needs
// no flattening or cannot be flattened.
export function flattenEntries(entries) {
  const names = Object.keys(entries);

  const relationshipsName = names.find((name) => PACKAGE_RELATIONSHIPS.test(name));
  if (relationshipsName === undefined) return null;
  const rootTarget = findModelTarget(parseXml(entries[relationshipsName]));
  if (!rootTarget) return null;

  const parts = names.filter(isModelPart);
  const lookupPart = partLookup(names);
  const root = lookupPart(rootTarget);
  if (root === null) return null;

  // A lone model part is only flattened for a "p:path" component, and one that never mentions
  // the name has none: skip parsing it here, since the reader will read it anyway. The name is
  // ASCII, so it is looked for in the bytes without decoding them.
  if (parts.length <= 1 && !parts.some((name) => endOf(entries[name], P_PATH, 0) >= 0)) {
    return null;
  }
  const documents = new Map(parts.map((name) => [name, parseXml(entries[name])]));
  const crossPart = [...documents.values()].some((document) =>
    [...document.querySelectorAll("component")].some((component) =>
      Boolean(component.getAttribute("p:path")),
    ),
  );
  if (parts.length <= 1 && !crossPart) return null;

  const objectsByPart = new Map(
    parts.map((name) => [name, [...documents.get(name).querySelectorAll("resources > object")]]),
  );
  const newIds = numberObjects(objectsByPart);
  const newIdOf = (part, id) => (part === null ? undefined : newIds.get(part)?.get(id ?? ""));

  const rootDocument = documents.get(root);
  const rootResources = rootDocument.querySelector("resources");
  const rootModel = rootDocument.querySelector("model");
  if (!rootResources || !rootModel) return null;

  for (const [part, objects] of objectsByPart) {
    for (const object of objects) {
      object.setAttribute("id", newIdOf(part, object.getAttribute("id")));
      for (const component of object.querySelectorAll("components > component")) {
        const path = component.getAttribute("p:path");
        retarget(component, path ? lookupPart(path) : part, newIdOf);
        component.removeAttribute("p:path");
        component.removeAttributeNS(PRODUCTION_NAMESPACE, "path");
      }
      if (part !== root) rootResources.appendChild(rootDocument.importNode(object, true));
    }
  }

  // A build item that names another part through "p:path" means an object of that part, just as
  // a component does.
  for (const item of rootDocument.querySelectorAll("build > item")) {
    const path = item.getAttribute("p:path");
    retarget(item, path ? lookupPart(path) : root, newIdOf);
    item.removeAttribute("p:path");
  }
  rootModel.removeAttribute("requiredextensions");

  const flattened = {};
  for (const name of names) {
    if (parts.includes(name)) {
      if (name === root) flattened[name] = serializeXml(rootDocument);
    } else if (MODEL_RELATIONSHIPS.test(name)) {
      const kept = withoutModelRelationships(entries[name]);
      if (kept) flattened[name] = kept;
    } else {
      flattened[name] = entries[name];
    }
  }
  return flattened;
}

// Numbers the objects of all parts 1, 2, 3, ... across the whole package, in part order and then
// document order; a repeated id within one part keeps the later number.
function numberObjects(objectsByPart) {
  const newIds = new Map();
  let next = 1;
  for (const [part, objects] of objectsByPart) {
    const ids = new Map();
    for (const object of objects) ids.set(object.getAttribute("id") ?? "", String(next++));
    newIds.set(part, ids);
  }
  return newIds;
}

// Points an element's "objectid" at the new id of that object in the target part; a reference
// that leads nowhere is left as written.
function retarget(element, targetPart, newIdOf) {
  const newId = newIdOf(targetPart, element.getAttribute("objectid"));
  if (newId !== undefined) element.setAttribute("objectid", newId);
}

// The flattened package has no other model parts, so relationships to them go; the rest (such as
// textures) stay. Returns null when nothing is left.
function withoutModelRelationships(bytes) {
  const document = parseXml(bytes);
  const relationships = [...document.querySelectorAll("Relationship")];
  let kept = relationships.length;
  for (const relationship of relationships) {
    if ((relationship.getAttribute("Target") ?? "").toLowerCase().endsWith(".model")) {
      relationship.remove();
      kept--;
    }
  }
  return kept > 0 ? serializeXml(document) : null;
}

function serializeXml(document) {
  return new TextEncoder().encode(new XMLSerializer().serializeToString(document));
}
