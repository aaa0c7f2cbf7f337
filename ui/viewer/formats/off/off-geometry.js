// OFF files (Object File Format, as Geomview writes it): a keyword line, the counts of vertices,
// faces and edges, a line per vertex and a line per face, whose corners are vertex numbers. The
// keyword's prefixes say what a vertex line holds besides its coordinates: ST texture
// coordinates, C a colour, N a normal. A face line may end in a colour of its own. Faces are
// fanned into triangles and drawn flat; a file without faces is a cloud of its vertices.
import { BufferAttribute, BufferGeometry, Color, SRGBColorSpace } from "three";
import { DEFAULT_COLOR } from "../default-material.js";
import { MAX_FACE_CORNERS, refusals } from "../../limits.js";
import { MISSING_VERTEX_MESSAGE, damagedFileMessage } from "../../messages.js";

// The shortest vertex line ("0 0 0\n") and face line ("3 0 1 2\n"): a file declaring more lines
// than its bytes can hold is damaged, and its counts are not trusted to size any array.
const VERTEX_LINE_BYTES = 6;
const FACE_LINE_BYTES = 8;
const KEYWORD = /^(ST)?(C)?(N)?(4)?(n)?OFF$/;

const damaged = (detail) => new Error(damagedFileMessage("OFF", detail));

// The geometry of an OFF file's bytes (an ArrayBuffer): positions of its triangles, one colour
// per corner where the file gives any, `userData.points` when it has no faces.
export function offGeometry(buffer) {
  const lines = new TextDecoder().decode(buffer).split(/\r?\n|\r/);
  let at = 0;
  // The next line's numbers and words, comments and blank lines left out; null at the end.
  const nextFields = () => {
    while (at < lines.length) {
      const line = lines[at++];
      const hash = line.indexOf("#");
      const fields = (hash < 0 ? line : line.slice(0, hash)).trim();
      if (fields) return fields.split(/\s+/);
    }
    return null;
  };

  const first = nextFields();
  const keyword = first && KEYWORD.exec(first[0]);
  if (!keyword) throw damaged("it does not begin with OFF");
  const [, texture, colour, normal, fourth, dimension] = keyword;
  if (fourth || dimension) throw damaged("only three-dimensional vertices are read");
  let countFields = first.slice(1);
  if (countFields[0]?.toUpperCase() === "BINARY") throw damaged("binary OFF is not read");
  if (countFields.length === 0) countFields = nextFields() ?? [];
  const [vertexCount, faceCount] = [countFields[0], countFields[1]].map(wholeNumber);
  if (vertexCount === null || faceCount === null) throw damaged("its counts are not numbers");
  if (vertexCount * VERTEX_LINE_BYTES + faceCount * FACE_LINE_BYTES > buffer.byteLength) {
    throw damaged(`it declares ${vertexCount} vertices and ${faceCount} faces, more than it holds`);
  }

  const positions = new Float32Array(vertexCount * 3);
  const vertexColours = colour ? new Float32Array(vertexCount * 3) : null;
  const colourAt = 3 + (normal ? 3 : 0);
  for (let vertex = 0; vertex < vertexCount; vertex++) {
    const fields = nextFields();
    if (!fields) throw damaged(`it ends after ${vertex} of its ${vertexCount} vertices`);
    for (let axis = 0; axis < 3; axis++) {
      const value = Number(fields[axis]);
      if (!Number.isFinite(value)) throw damaged(`vertex ${vertex + 1} has no coordinates`);
      positions[vertex * 3 + axis] = value;
    }
    if (vertexColours) {
      const rgb = colourOf(fields.slice(colourAt, texture ? -2 : undefined));
      if (!rgb) throw damaged(`vertex ${vertex + 1} has no colour`);
      vertexColours.set(rgb, vertex * 3);
    }
  }

  const corners = [];
  const faceColours = [];
  let anyFaceColour = false;
  for (let face = 0; face < faceCount; face++) {
    const fields = nextFields();
    if (!fields) throw damaged(`it ends after ${face} of its ${faceCount} faces`);
    const size = wholeNumber(fields[0]);
    if (size === null || fields.length < size + 1) throw damaged(`face ${face + 1} is cut short`);
    if (size > MAX_FACE_CORNERS) throw refusals.faceCorners(size, "OFF");
    const indices = fields.slice(1, size + 1).map(wholeNumber);
    if (indices.some((index) => index === null || index >= vertexCount)) {
      throw new Error(MISSING_VERTEX_MESSAGE);
    }
    // Points and edges among the faces draw nothing.
    if (size < 3) continue;
    const rgb = colourOf(fields.slice(size + 1));
    anyFaceColour ||= rgb !== null;
    for (let corner = 1; corner + 1 < size; corner++) {
      corners.push(indices[0], indices[corner], indices[corner + 1]);
      faceColours.push(rgb);
    }
  }

  const geometry = new BufferGeometry();
  if (faceCount === 0 || corners.length === 0) {
    geometry.setAttribute("position", new BufferAttribute(positions, 3));
    if (vertexColours) geometry.setAttribute("color", new BufferAttribute(vertexColours, 3));
    geometry.userData.points = true;
    return geometry;
  }
  const trianglePositions = new Float32Array(corners.length * 3);
  corners.forEach((vertex, i) =>
    trianglePositions.set(positions.subarray(vertex * 3, vertex * 3 + 3), i * 3),
  );
  geometry.setAttribute("position", new BufferAttribute(trianglePositions, 3));
  // Each triangle has corners of its own for its flat colour; the stats count the file's own.
  geometry.userData.fileCounts = { vertices: vertexCount, faces: corners.length / 3 };
  if (vertexColours || anyFaceColour) {
    const plain = new Color(DEFAULT_COLOR).toArray();
    const colours = new Float32Array(corners.length * 3);
    corners.forEach((vertex, i) => {
      const own = faceColours[Math.floor(i / 3)];
      const rgb =
        own ?? (vertexColours ? vertexColours.subarray(vertex * 3, vertex * 3 + 3) : plain);
      colours.set(rgb, i * 3);
    });
    geometry.setAttribute("color", new BufferAttribute(colours, 3));
  }
  return geometry;
}

function wholeNumber(field) {
  return /^\d+$/.test(field ?? "") ? Number(field) : null;
}

// Three or four components after a vertex or face, as whole numbers to 255 or as fractions to 1
// (whole numbers none above 1 read as fractions), in the scene's linear colour space; null for
// none, or for a colour-map index, whose map OFF files do not carry.
function colourOf(fields) {
  if (fields.length < 3) return null;
  const components = fields.slice(0, 3);
  const values = components.map(Number);
  if (!values.every(Number.isFinite)) return null;
  const bytes = components.every((field) => /^\d+$/.test(field)) && values.some((v) => v > 1);
  const [r, g, b] = values.map((value) => clampUnit(bytes ? value / 255 : value));
  return new Color().setRGB(r, g, b, SRGBColorSpace).toArray();
}

const clampUnit = (value) => Math.min(Math.max(value, 0), 1);
