// Finds a face, line or point of an OBJ text that names a vertex the file does not hold. The OBJ
// parser turns such a reference into coordinates that are not numbers, which would be reported as
// bad numbers; this tells the two faults apart, and runs only once the parsed model shows them.
// Also refuses, before the parser runs, a face of more corners than the viewer reads.
import { MAX_FACE_CORNERS, refusals } from "../../limits.js";

// Reads the text line by line as the OBJ parser does, counting vertices as they come: a reference
// may name only a vertex defined above it, counted from 1, or from the end with a negative index.
export function holdsMissingVertex(text) {
  const lines = text.replace(/\r\n/g, "\n").replace(/\\\n/g, "").split("\n");
  let vertices = 0;
  for (const raw of lines) {
    const line = raw.trimStart();
    const first = line.charAt(0);
    if (first === "v") {
      if (line.split(/\s+/)[0] === "v") vertices++;
    } else if (first === "f") {
      const corners = line
        .slice(1)
        .trim()
        .split(/\s+/)
        .filter((corner) => corner.length > 0);
      // The parser makes triangles only of faces with at least three corners.
      if (corners.length < 3) continue;
      if (corners.some((corner) => !namesVertex(corner.split("/")[0], vertices))) return true;
    } else if (first === "l" || first === "p") {
      if (!elementVertices(line).every((reference) => namesVertex(reference, vertices))) {
        return true;
      }
    }
  }
  return false;
}

function namesVertex(reference, vertices) {
  const index = parseInt(reference, 10);
  const position = index >= 0 ? index - 1 : vertices + index;
  return position >= 0 && position < vertices;
}

// The vertex references of an "l" or "p" line, split as the parser splits them: at single
// spaces, and for a line with "/" only the non-empty first number of each pair.
function elementVertices(line) {
  const parts = line.slice(1).trim().split(" ");
  if (line.charAt(0) === "p" || !line.includes("/")) return parts;
  return parts.map((part) => part.split("/")[0]).filter((reference) => reference !== "");
}

// Throws the refusal when a face line of the OBJ `text` has more corners than the viewer reads.
// Corners are counted as the parser splits them, at runs of white space.
export function refuseLongFaces(source) {
  // The parser joins a line ending in a backslash with the next one.
  const text = source.includes("\\\n") ? source.replace(/\\\n/g, "") : source;
  let at = 0;
  while (at < text.length) {
    let end = text.indexOf("\n", at);
    if (end < 0) end = text.length;
    let start = at;
    while (start < end && (text[start] === " " || text[start] === "\t")) start++;
    if (text[start] === "f" && end - start > 2 * MAX_FACE_CORNERS && /\s/.test(text[start + 1])) {
      const corners = countWords(text, start + 1, end);
      if (corners > MAX_FACE_CORNERS) throw refusals.faceCorners(corners);
    }
    at = end + 1;
  }
}

function countWords(text, from, to) {
  let words = 0;
  let inWord = false;
  for (let i = from; i < to; i++) {
    const blank = text.charCodeAt(i) <= 0x20;
    if (!blank && !inWord) words++;
    inWord = !blank;
  }
  return words;
}
