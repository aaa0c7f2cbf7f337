// Checks an unzipped 3MF package before any of its XML is parsed: no document type declarations
// (3MF forbids them, and their entities can expand a kilobyte into gigabytes inside the XML
// parser), and a build that stays within the limits once the 3MF parser has expanded every
// component and build item. The counts come from a light scan of the model parts' tags, memoised
// per object, so a package whose objects double at every level is refused in microseconds. No
// XML parser is involved, so the checks also run where the page's DOMParser does not.
import { MAX_BUILD_ITEMS, MAX_BUILD_TRIANGLES, MAX_OBJECT_COPIES, refusals } from "../../limits.js";
import { scanModelPart, scanRelationshipTargets } from "./part-outline.js";

// Every entry that is XML in a 3MF package: parts, relationships and content types.
const XML_ENTRY = /\.(model|rels|xml)$/i;
// The entries that the 3MF parser reads as model parts, and its package relationships.
const PARSER_MODEL_PART = /^3D\/.*\.model$/;
const PARSER_RELATIONSHIPS = /_rels\/.rels$/;

const DOCTYPE = new TextEncoder().encode("DOCTYPE");

export function refuseDocumentTypes(entries) {
  for (const [name, bytes] of Object.entries(entries)) {
    if (XML_ENTRY.test(name) && holdsDocumentType(bytes)) throw refusals.documentType();
  }
}

// Looks for "<!DOCTYPE" in any letter case; "!" is rare in XML, so the search jumps from one to
// the next.
function holdsDocumentType(bytes) {
  for (let at = bytes.indexOf(0x21); at >= 0; at = bytes.indexOf(0x21, at + 1)) {
    if (bytes[at - 1] !== 0x3c) continue;
    let match = true;
    for (let i = 0; i < DOCTYPE.length && match; i++) {
      match = (bytes[at + 1 + i] & 0xdf) === DOCTYPE[i];
    }
    if (match) return true;
  }
  return false;
}

// Throws the refusal for the first limit that the parser would pass on `entries`, the package it
// is about to be given; `tally` is countBuild's of those entries where it was made before.
export function refuseOversizedBuild(entries, tally = countBuild(entries)) {
  const refusal = buildRefusal(tally);
  if (refusal !== null) throw refusal;
}

// The refusal for the first limit that a build of `tally` passes, or null.
export function buildRefusal(tally) {
  if (tally.items > MAX_BUILD_ITEMS) return refusals.buildItems(tally.items);
  if (tally.copies > MAX_OBJECT_COPIES) return refusals.objectCopies(tally.copies);
  if (tally.triangles > MAX_BUILD_TRIANGLES) return refusals.buildTriangles(tally.triangles);
  return null;
}

// Follows the 3MF parser's own order of work: it builds every object of every model part it
// reads once (a composite object copies each component's object), sharing one table of built
// objects keyed by id, then copies the object of every item of the root part's build. Where the
// parser would throw (an id it cannot find, a cycle), the count takes nothing and goes on, so it
// never comes out below what the parser would make.
export function countBuild(entries) {
  const parts = new Map();
  let relationships;
  for (const name in entries) {
    if (PARSER_RELATIONSHIPS.test(name)) relationships = entries[name];
    else if (PARSER_MODEL_PART.test(name)) parts.set(name, scanModelPart(entries[name]));
  }
  const tally = { items: 0, copies: 0, triangles: 0 };
  const built = new Map();
  for (const part of parts.values()) {
    for (const id of Object.keys(part.objects)) buildObject(id, part, built, tally);
  }
  const root = relationships && parts.get(rootTarget(relationships)?.slice(1));
  for (const objectId of root?.items ?? []) {
    tally.items++;
    const object = built.get(objectId);
    if (object === undefined) continue;
    tally.copies += object.copies;
    tally.triangles += object.triangles;
  }
  return tally;
}

// What the parser takes as the root part: the first relationship whose target's extension is
// "model".
function rootTarget(bytes) {
  return scanRelationshipTargets(bytes).find(
    (target) => target.split(".").pop().toLowerCase() === "model",
  );
}

// Builds object `id` of `part` as the parser would, without recursion: a deep chain of objects
// must not overflow this count's stack.
function buildObject(id, part, built, tally) {
  const stack = [];
  const enter = (objectId) => {
    const object = part.objects[objectId];
    if (object === undefined || object.busy) return;
    if (object.result === undefined && object.mesh === false && object.components.length > 0) {
      object.busy = true;
      stack.push({ objectId, object, next: 0, copies: 1, triangles: 0 });
      return;
    }
    if (object.result === undefined) {
      object.result = { copies: 1, triangles: object.mesh ? object.triangles : 0 };
      tally.copies += 1;
    }
    built.set(objectId, object.result);
  };
  enter(id);
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.next < frame.object.components.length) {
      const child = frame.object.components[frame.next];
      if (!built.has(child) && !frame.entered) {
        frame.entered = true;
        const depth = stack.length;
        enter(child);
        if (stack.length > depth) continue;
      }
      frame.entered = false;
      frame.next++;
      const copy = built.get(child);
      if (copy === undefined) continue;
      frame.copies += copy.copies;
      frame.triangles += copy.triangles;
      tally.copies += copy.copies;
      continue;
    }
    stack.pop();
    frame.object.busy = false;
    frame.object.result = { copies: frame.copies, triangles: frame.triangles };
    tally.copies += 1;
    built.set(frame.objectId, frame.object.result);
  }
}
