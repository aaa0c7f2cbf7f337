// Finds a face, line or point of an OBJ text that names a vertex the file does not hold. The OBJ
// parser turns such a reference into coordinates that are not numbers, which would be reported as
// bad numbers; this tells the two faults apart, and runs only once the parsed model shows them.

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
