// Reads the shape of a 3MF model part straight from its bytes: its objects (by id, in the order
// and with the overriding the 3MF parser applies), whether each holds a mesh, how many triangles
// and which components, and the object ids of its build items. No XML tree is built, so the scan
// costs a fraction of a parse and nothing the file declares can make it allocate more than a few
// small records per object.

const LT = 0x3c;
const GT = 0x3e;
const SLASH = 0x2f;
const BANG = 0x21;
const QUESTION = 0x3f;
const COLON = 0x3a;
const QUOTE = 0x22;
const APOSTROPHE = 0x27;

const COMMENT_OPEN = bytesOf("<!--");
const COMMENT_CLOSE = bytesOf("-->");
const CDATA_OPEN = bytesOf("<![CDATA[");
const CDATA_CLOSE = bytesOf("]]>");
const INSTRUCTION_CLOSE = bytesOf("?>");

// Tags whose attributes or end matter; every other tag is passed over at the next "<", which an
// attribute value may not hold.
const READ_WHOLE = new Set(["object", "component", "item", "resources", "build"]);

export function scanModelPart(bytes) {
  // The parser keeps its objects in a plain record keyed by the id text; a later object with the
  // same id replaces the earlier one but keeps its place. No prototype, so no id can reach one.
  const objects = Object.create(null);
  const items = [];
  const open = [];
  // The parser reads the objects of the first "resources" element and the items of the first
  // "build" element only.
  const resources = { state: "before", depth: 0 };
  const build = { state: "before", depth: 0 };

  walkTags(bytes, (name, closing, nameEnd) => {
    if (READ_WHOLE.has(name)) {
      const tagEnd = endOfTag(bytes, nameEnd);
      const selfClosing = bytes[tagEnd - 1] === SLASH;
      const attributes = closing ? null : readAttributes(bytes, nameEnd, tagEnd);
      onTag(name, closing, selfClosing, attributes);
      return tagEnd;
    }
    if (!closing && open.length > 0) {
      const object = open[open.length - 1];
      if (name === "triangle") object.triangles++;
      else if (name === "mesh") object.mesh = true;
    }
    return undefined;
  });
  return { objects, items };

  function onTag(name, closing, selfClosing, attributes) {
    if (name === "resources") track(resources, closing, selfClosing);
    else if (name === "build") track(build, closing, selfClosing);
    else if (name === "object") onObject(closing, selfClosing, attributes);
    else if (name === "component" && !closing && open.length > 0) {
      open[open.length - 1].components.push(String(attributes.get("objectid") ?? null));
    } else if (name === "item" && !closing && build.state === "inside") {
      items.push(String(attributes.get("objectid") ?? null));
    }
  }

  function onObject(closing, selfClosing, attributes) {
    if (closing) {
      closeObject();
      return;
    }
    const object = { mesh: false, triangles: 0, components: [] };
    if (resources.state === "inside") objects[attributes.get("id") || "undefined"] = object;
    open.push(object);
    if (selfClosing) closeObject();
  }

  // An object inside another is also read as part of the outer one by the parser's queries, so
  // the outer object takes on what the inner one holds.
  function closeObject() {
    const inner = open.pop();
    const outer = open[open.length - 1];
    if (inner === undefined || outer === undefined) return;
    outer.mesh ||= inner.mesh;
    outer.triangles += inner.triangles;
    for (const component of inner.components) outer.components.push(component);
  }
}

// The "Target" of every "Relationship" element of a relationships part, in document order.
export function scanRelationshipTargets(bytes) {
  const targets = [];
  walkTags(bytes, (name, closing, nameEnd) => {
    if (closing || name !== "Relationship") return undefined;
    const tagEnd = endOfTag(bytes, nameEnd);
    targets.push(readAttributes(bytes, nameEnd, tagEnd).get("Target") ?? "");
    return tagEnd;
  });
  return targets;
}

// Visits the tags of `bytes` in document order, passing over comments, CDATA sections,
// declarations and processing instructions. `visit(localName, closing, nameEnd, nameStart)`
// answers where the walk goes on: the end of the tag when it read the tag whole, or undefined to
// go on at the next "<".
export function walkTags(bytes, visit) {
  let at = bytes.indexOf(LT);
  while (at >= 0) {
    const next = bytes[at + 1];
    let resume;
    if (next === BANG) {
      resume = skipMarkup(bytes, at);
    } else if (next === QUESTION) {
      resume = endOf(bytes, INSTRUCTION_CLOSE, at + 2);
    } else {
      const closing = next === SLASH;
      const nameStart = at + 1 + (closing ? 1 : 0);
      const nameEnd = endOfName(bytes, nameStart);
      resume = visit(localName(bytes, nameStart, nameEnd), closing, nameEnd, nameStart) ?? at + 1;
    }
    if (resume < 0) break;
    at = bytes.indexOf(LT, resume);
  }
}

function track(element, closing, selfClosing) {
  if (element.state === "after") return;
  if (closing) {
    if (element.state === "inside" && --element.depth === 0) element.state = "after";
    return;
  }
  if (selfClosing) {
    if (element.state === "before") element.state = "after";
    return;
  }
  element.state = "inside";
  element.depth++;
}

// Comments and CDATA sections may hold "<"; declarations end at the next ">".
function skipMarkup(bytes, at) {
  if (startsWith(bytes, COMMENT_OPEN, at)) return endOf(bytes, COMMENT_CLOSE, at + 4);
  if (startsWith(bytes, CDATA_OPEN, at)) return endOf(bytes, CDATA_CLOSE, at + 9);
  const end = bytes.indexOf(GT, at);
  return end < 0 ? -1 : end + 1;
}

function endOfName(bytes, from) {
  let at = from;
  while (at < bytes.length) {
    const byte = bytes[at];
    if (byte === SLASH || byte === GT || byte <= 0x20) break;
    at++;
  }
  return at;
}

// The names a mesh repeats by the million, found without building a string each time.
const FREQUENT_NAMES = ["triangle", "vertex"].map((name) => ({ name, bytes: bytesOf(name) }));

function localName(bytes, start, end) {
  if (end - start > 24) return "";
  for (const frequent of FREQUENT_NAMES) {
    if (end - start === frequent.bytes.length && startsWith(bytes, frequent.bytes, start)) {
      return frequent.name;
    }
  }
  let name = "";
  for (let at = start; at < end; at++) {
    if (bytes[at] === COLON) name = "";
    else name += String.fromCharCode(bytes[at]);
  }
  return name;
}

// The ">" that ends a tag; one inside a quoted attribute value does not.
export function endOfTag(bytes, from) {
  let quote = 0;
  for (let at = from; at < bytes.length; at++) {
    const byte = bytes[at];
    if (quote !== 0) {
      if (byte === quote) quote = 0;
    } else if (byte === QUOTE || byte === APOSTROPHE) {
      quote = byte;
    } else if (byte === GT) {
      return at + 1;
    }
  }
  return bytes.length;
}

// The tag's attributes by qualified name, their values as the XML parser reports them.
export function readAttributes(bytes, from, to) {
  const text = new TextDecoder().decode(bytes.subarray(from, to));
  const attributes = new Map();
  for (const match of text.matchAll(/([^\s=/>]+)\s*=\s*("([^"]*)"|'([^']*)')/g)) {
    attributes.set(match[1], attributeValue(match[3] ?? match[4]));
  }
  return attributes;
}

const NAMED_ENTITIES = { lt: "<", gt: ">", amp: "&", quot: '"', apos: "'" };

// Attribute-value normalisation: literal white space becomes a space, then character and entity
// references are replaced.
function attributeValue(raw) {
  return raw
    .replace(/[\t\n\r]/g, " ")
    .replace(/&(#[xX][0-9a-fA-F]+|#[0-9]+|lt|gt|amp|quot|apos);/g, (_, reference) => {
      if (reference[0] !== "#") return NAMED_ENTITIES[reference];
      const code =
        reference[1] === "x" || reference[1] === "X"
          ? parseInt(reference.slice(2), 16)
          : parseInt(reference.slice(1), 10);
      return code <= 0x10ffff ? String.fromCodePoint(code) : "";
    });
}

function startsWith(bytes, sequence, at) {
  for (let i = 0; i < sequence.length; i++) if (bytes[at + i] !== sequence[i]) return false;
  return true;
}

// The position after the next `sequence` from `from`, or -1 when there is none.
export function endOf(bytes, sequence, from) {
  for (
    let at = bytes.indexOf(sequence[0], from);
    at >= 0;
    at = bytes.indexOf(sequence[0], at + 1)
  ) {
    if (startsWith(bytes, sequence, at)) return at + sequence.length;
  }
  return -1;
}

function bytesOf(text) {
  return new TextEncoder().encode(text);
}
