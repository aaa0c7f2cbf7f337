// An STL file as one geometry, on the page or in the worker alike. Its faces are drawn flat, each
// with the normal of its own triangle: the geometry carries positions only, and the material
// derives each face's normal from them (see default-material.js). A normal array would double
// what is kept and sent to the GPU. The loader comes in from the caller, which loads it its own way.
import { freeBuffer } from "../../free-memory.js";

export function stlGeometry(buffer, STLLoader) {
  checkStl(buffer);
  const geometry = new STLLoader().parse(buffer);
  // The file's facet normals are often wrong or zero; the faces' own are drawn instead.
  const normals = geometry.getAttribute("normal");
  if (normals) {
    geometry.deleteAttribute("normal");
    freeBuffer(normals.array.buffer);
  }
  return geometry;
}

// Checks an STL file against what the STL parser will read before it reads it. The parser takes
// every file without "solid" at its start as binary and trusts its triangle count: a count past
// the file's end makes it fail with an error of its code (or ask for gigabytes), and a file
// shorter than a binary header fails the same way even where it is text.

const HEADER_BYTES = 84;
const TRIANGLE_BYTES = 50;
const SOLID = [0x73, 0x6f, 0x6c, 0x69, 0x64];
const REFUSAL_END = ", so it cannot be shown.";

// Throws a message when the parser could not read `buffer` (an ArrayBuffer) as STL.
export function checkStl(buffer) {
  if (buffer.byteLength < HEADER_BYTES) {
    throw new Error(
      `The STL file is ${buffer.byteLength} bytes long, too short to hold a triangle${REFUSAL_END}`,
    );
  }
  const view = new DataView(buffer);
  const triangles = view.getUint32(80, true);
  const needed = HEADER_BYTES + triangles * TRIANGLE_BYTES;
  if (needed === buffer.byteLength || startsAsText(view)) return;
  if (needed > buffer.byteLength) {
    const held = Math.floor((buffer.byteLength - HEADER_BYTES) / TRIANGLE_BYTES);
    throw new Error(
      `The binary STL file declares ${triangles} triangles, but it holds only ${held}` +
        REFUSAL_END,
    );
  }
}

// The parser reads a file as text when "solid" starts at one of its first five bytes (after a
// byte order mark, say).
function startsAsText(view) {
  for (let offset = 0; offset < 5; offset++) {
    if (SOLID.every((byte, i) => view.getUint8(offset + i) === byte)) return true;
  }
  return false;
}
