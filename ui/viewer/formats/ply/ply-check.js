// Checks a PLY file's body against its header before the PLY parser reads it. The parser takes
// whatever the header says: a header that declares more vertices than the body holds has it read
// face lines as vertices, an unknown format is read as big-endian binary, and a face that names a
// vertex past the end is drawn from memory that holds no vertex. Each of these becomes a message.
import { MISSING_VERTEX_MESSAGE } from "../../messages.js";

const FORMATS = ["ascii", "binary_little_endian", "binary_big_endian"];

const BINARY_SIZES = {
  int8: 1,
  char: 1,
  uint8: 1,
  uchar: 1,
  int16: 2,
  short: 2,
  uint16: 2,
  ushort: 2,
  int32: 4,
  int: 4,
  uint32: 4,
  uint: 4,
  float32: 4,
  float: 4,
  float64: 8,
  double: 8,
};

// Returns the header: { format, elements: [{ name, count, properties }] }.
export function checkPly(bytes) {
  const header = readHeader(bytes);
  if (!header.found) throw noHeader();
  if (header.propertyFirst) throw propertyFirst();
  if (header.elements.length === 0) return header;
  if (!FORMATS.includes(header.format)) throw unknownFormat(header.format);
  checkCounts(bytes, header);
  if (header.format === "ascii") checkAsciiBody(bytes, header);
  else checkBinaryBody(bytes, header);
  return header;
}

// The parser fails on its own (with an error of its code, not a message) on a file without a
// header, a property before any element, faces without a list of corners and, in binary, a
// type it does not know; and it loops once per declared row even where the rows hold nothing,
// so a count of a trillion keeps it busy for hours. Every row takes at least a byte of the body.
function checkCounts(bytes, header) {
  const body = Math.max(0, bytes.length - header.length);
  for (const element of header.elements) {
    if (!Number.isInteger(element.count) || element.count < 0) throw notACount(element);
    if (element.count > body) throw pastTheBytes(element, body);
    const corners = cornerList(element);
    if (element.name === "face" && element.count > 0) {
      if (corners < 0 || !element.properties[corners].list) throw noCornerList();
    }
    if (header.format === "ascii") continue;
    for (const property of element.properties) {
      const types = property.list ? [property.countType, property.type] : [property.type];
      const unknown = types.findIndex((type) => BINARY_SIZES[type] === undefined);
      if (unknown >= 0) throw unknownType(types[unknown]);
    }
  }
}

const PLY_REFUSAL_END = ", so it cannot be shown.";

function noHeader() {
  return new Error(`The file has no PLY header ("ply" up to "end_header")${PLY_REFUSAL_END}`);
}

function propertyFirst() {
  return new Error(`The PLY file's header names a property before any element${PLY_REFUSAL_END}`);
}

function noCornerList() {
  return new Error(`The PLY file's faces have no list of vertex indices${PLY_REFUSAL_END}`);
}

function unknownType(type) {
  return new Error(
    `The PLY file's header names the property type "${String(type ?? "").slice(0, 40)}", ` +
      `which this viewer does not know${PLY_REFUSAL_END}`,
  );
}

function notACount(element) {
  return new Error(
    `The PLY file's header declares a number of "${String(element.name).slice(0, 40)}" ` +
      `elements that is not a count${PLY_REFUSAL_END}`,
  );
}

function pastTheBytes(element, body) {
  return new Error(
    `The PLY file's header declares ${element.count} ${nounOf(element)}, more than the ` +
      `${body} bytes after it can hold${PLY_REFUSAL_END}`,
  );
}

function nounOf(element) {
  if (element.name === "vertex") return "vertices";
  if (element.name === "face") return "faces";
  return `"${String(element.name).slice(0, 40)}" elements`;
}

function unknownFormat(format) {
  const named = format === undefined ? "names no format" : `names the format "${format}"`;
  return new Error(
    `The PLY file's header ${named}, which is not ascii, binary_little_endian or ` +
      "binary_big_endian, so it cannot be shown.",
  );
}

function missingElements(element, found) {
  return new Error(
    `The PLY file's header declares ${element.count} ${nounOf(element)}, but the file holds ` +
      `only ${found}, so it cannot be shown.`,
  );
}

// The header as the PLY parser reads it: lines up to the one that is exactly "end_header", then
// the format, and each element with its count and properties.
function readHeader(bytes) {
  const lines = [];
  let line = "";
  let at = 0;
  let ended = false;
  while (!ended && at < bytes.length) {
    const byte = bytes[at++];
    if (byte !== 0x0a && byte !== 0x0d) {
      line += String.fromCharCode(byte);
      continue;
    }
    if (line === "end_header") ended = true;
    if (line !== "") lines.push(line);
    line = "";
  }
  // The parser skips one more byte after a header whose first line ends in "\r\n".
  if (bytes[3] === 0x0d && bytes[4] === 0x0a) at++;
  const header = { format: undefined, elements: [], length: at, found: false };
  const text = `${lines.join("\r")}\r`;
  const match = /^ply([\s\S]*)end_header(\r\n|\r|\n)/.exec(text);
  if (match === null) return header;
  header.found = true;
  for (const raw of match[1].split(/\r\n|\r|\n/)) {
    const values = raw.trim().split(/\s+/);
    const kind = values.shift();
    if (kind === "format") header.format = values[0];
    else if (kind === "element") {
      header.elements.push({ name: values[0], count: parseInt(values[1]), properties: [] });
    } else if (kind === "property" && header.elements.length === 0) {
      header.propertyFirst = true;
    } else if (kind === "property") {
      const property =
        values[0] === "list"
          ? { list: true, countType: values[1], type: values[2], name: values[3] }
          : { list: false, type: values[0], name: values[1] };
      header.elements.at(-1).properties.push(property);
    }
  }
  return header;
}

// The face list the parser takes its corners from, or -1.
function cornerList(element) {
  if (element.name !== "face") return -1;
  const names = element.properties.map((property) => property.name);
  const index = names.indexOf("vertex_indices");
  return index >= 0 ? index : names.indexOf("vertex_index");
}

function vertexCount(header) {
  return header.elements
    .filter((element) => element.name === "vertex")
    .reduce((sum, element) => sum + element.count, 0);
}

// The parser makes triangles of faces with three or four corners and passes over the others.
const makesTriangles = (corners) => corners === 3 || corners === 4;

// How many times the parser's `for (j = 0; j < n; j++)` runs for a list count n.
const loopCount = (n) => (n > 0 ? Math.ceil(n) : 0);

const INTEGER_TYPES = new Set(
  Object.keys(BINARY_SIZES).filter((type) => !/float|double/.test(type)),
);

// The body as the ASCII parser reads it: one stream of white-space separated tokens, each element
// taking one token per value and a count token before each list. A body written one element a
// line (as every writer does) must keep to its lines, so that a header that declares more
// vertices than there are is caught at the first face line rather than read on as coordinates.
function checkAsciiBody(bytes, header) {
  const tokens = new TokenStream(bytes, header.length);
  const vertices = vertexCount(header);
  let byLine;
  for (const element of header.elements) {
    const corners = cornerList(element);
    for (let row = 0; row < element.count; row++) {
      const startsLine = tokens.atLineStart();
      for (let p = 0; p < element.properties.length; p++) {
        const property = element.properties[p];
        if (!tokens.next()) throw missingElements(element, row);
        if (!property.list) continue;
        const length = loopCount(tokens.number(property.countType));
        const checkCorners = p === corners && makesTriangles(length);
        for (let i = 0; i < length; i++) {
          if (!tokens.next()) throw missingElements(element, row);
          const corner = checkCorners ? tokens.number(property.type) : 0;
          if (!(corner >= 0 && corner < vertices)) throw new Error(MISSING_VERTEX_MESSAGE);
        }
      }
      const keptToLine = startsLine && tokens.atLineEnd();
      byLine ??= keptToLine;
      if (byLine && !keptToLine) throw missingElements(element, row);
    }
  }
}

// White-space separated tokens of a byte range, read without decoding the text.
class TokenStream {
  constructor(bytes, from) {
    this.bytes = bytes;
    this.at = from;
    this.start = -1;
    this.end = -1;
    this.lineBreakBefore = true;
  }

  // Moves to the next token; false at the end.
  next() {
    const { bytes } = this;
    let at = this.at;
    let sawBreak = false;
    while (at < bytes.length && isSpace(bytes[at])) {
      if (bytes[at] === 0x0a || bytes[at] === 0x0d) sawBreak = true;
      at++;
    }
    if (at >= bytes.length) return false;
    this.lineBreakBefore = sawBreak || this.start < 0;
    this.start = at;
    while (at < bytes.length && !isSpace(bytes[at])) at++;
    this.end = at;
    this.at = at;
    return true;
  }

  // Whether the next token begins a line (or is the body's first).
  atLineStart() {
    const { bytes } = this;
    if (this.start < 0) return true;
    for (let at = this.end; at < bytes.length && isSpace(bytes[at]); at++) {
      if (bytes[at] === 0x0a || bytes[at] === 0x0d) return true;
    }
    return false;
  }

  // Whether the current token is the last of its line.
  atLineEnd() {
    const { bytes } = this;
    let at = this.end;
    while (at < bytes.length && isSpace(bytes[at])) {
      if (bytes[at] === 0x0a || bytes[at] === 0x0d) return true;
      at++;
    }
    return at >= bytes.length;
  }

  // The current token read as the parser reads a value of `type`.
  number(type) {
    let text = "";
    for (let at = this.start; at < this.end && text.length < 64; at++) {
      text += String.fromCharCode(this.bytes[at]);
    }
    if (INTEGER_TYPES.has(type)) return parseInt(text);
    return BINARY_SIZES[type] === undefined ? undefined : parseFloat(text);
  }
}

function isSpace(byte) {
  return byte === 0x20 || (byte >= 0x09 && byte <= 0x0d);
}

// The body as the binary parser reads it: each element's values one after the other, each list
// led by its count.
function checkBinaryBody(bytes, header) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const little = header.format === "binary_little_endian";
  const vertices = vertexCount(header);
  // A type the parser does not know makes it fail on its own; the body cannot be walked here.
  const known = header.elements.every((element) =>
    element.properties.every(
      (property) =>
        BINARY_SIZES[property.type] && (!property.list || BINARY_SIZES[property.countType]),
    ),
  );
  if (!known) return;
  let at = header.length;
  for (const element of header.elements) {
    const corners = cornerList(element);
    const sizes = element.properties.map((property) => BINARY_SIZES[property.type]);
    if (element.properties.every((property) => !property.list)) {
      const rowSize = sizes.reduce((sum, size) => sum + size, 0);
      const need = rowSize * element.count;
      if (at + need > bytes.length) {
        throw missingElements(element, Math.floor((bytes.length - at) / Math.max(rowSize, 1)));
      }
      at += need;
      continue;
    }
    for (let row = 0; row < element.count; row++) {
      for (let p = 0; p < element.properties.length; p++) {
        const property = element.properties[p];
        if (!property.list) {
          at += sizes[p];
          continue;
        }
        const countSize = BINARY_SIZES[property.countType];
        if (at + countSize > bytes.length) throw missingElements(element, row);
        const length = loopCount(readNumber(view, property.countType, at, little));
        at += countSize;
        const itemSize = sizes[p];
        if (at + length * itemSize > bytes.length) throw missingElements(element, row);
        if (p === corners && makesTriangles(length)) {
          for (let i = 0; i < length; i++) {
            const corner = readNumber(view, property.type, at + i * itemSize, little);
            if (!(corner >= 0 && corner < vertices)) throw new Error(MISSING_VERTEX_MESSAGE);
          }
        }
        at += length * itemSize;
      }
      if (at > bytes.length) throw missingElements(element, row);
    }
  }
}

function readNumber(view, type, at, little) {
  switch (type) {
    case "int8":
    case "char":
      return view.getInt8(at);
    case "uint8":
    case "uchar":
      return view.getUint8(at);
    case "int16":
    case "short":
      return view.getInt16(at, little);
    case "uint16":
    case "ushort":
      return view.getUint16(at, little);
    case "int32":
    case "int":
      return view.getInt32(at, little);
    case "uint32":
    case "uint":
      return view.getUint32(at, little);
    case "float32":
    case "float":
      return view.getFloat32(at, little);
    case "float64":
    case "double":
      return view.getFloat64(at, little);
  }
}
