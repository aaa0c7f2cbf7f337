// STL and PLY files whose declarations the parsers once trusted into a fault of their code or an
// endless loop (found by scripts/fuzz-page.sh): each now ends with a message that says what is
// wrong, and the honest neighbours still open.
import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import {
  asciiPly,
  binaryPly,
  binaryStl,
  boxCorners,
  boxTriangles,
  text,
} from "../../../../testkit/models/models.js";

const FACES = [
  [0, 1, 2],
  [0, 2, 3],
];
const plyHeader = (lines) => text(`ply\n${lines.join("\n")}\nend_header\n`);

function countedStl(declared, triangles) {
  const bytes = binaryStl(boxTriangles([1, 1, 1]).slice(0, triangles));
  new DataView(bytes.buffer).setUint32(80, declared, true);
  return bytes;
}

describe("files the parsers cannot read end with a message", () => {
  it.each([
    ["an empty STL", "a.stl", new Uint8Array(0), /^The STL file is 0 bytes long, too short/],
    ["a short text STL", "a.stl", text("solid a\nendsolid a\n"), /^The STL file is 19 bytes long/],
    [
      "a binary STL counting more triangles than it holds",
      "a.stl",
      countedStl(4_000_000_000, 2),
      /^The binary STL file declares 4000000000 triangles, but it holds only 2, so it cannot be shown\.$/,
    ],
    ["a PLY without a header", "a.ply", text("0 0 0\n"), /^The file has no PLY header/],
    [
      "a PLY property before any element",
      "a.ply",
      plyHeader(["format ascii 1.0", "property float x", "element vertex 0"]),
      /^The PLY file's header names a property before any element, so it cannot be shown\.$/,
    ],
    [
      "a binary PLY property of an unknown type",
      "a.ply",
      text(
        "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty flaot x\n" +
          "end_header\n\0\0\0\0",
      ),
      /^The PLY file's header names the property type "flaot", which this viewer does not know/,
    ],
    [
      "PLY faces without a list of corners",
      "a.ply",
      text("ply\nformat ascii 1.0\nelement face 1\nproperty int vertex_indices\nend_header\n3\n"),
      /^The PLY file's faces have no list of vertex indices, so it cannot be shown\.$/,
    ],
    [
      "a PLY element of a trillion rows without properties",
      "a.ply",
      text("ply\nformat ascii 1.0\nelement dot 999999999999\nend_header\n0 0 0\n"),
      /^The PLY file's header declares 999999999999 "dot" elements, more than the 6 bytes after it can hold/,
    ],
    [
      "a PLY count that is no number",
      "a.ply",
      plyHeader(["format ascii 1.0", "element vertex many", "property float x"]),
      /^The PLY file's header declares a number of "vertex" elements that is not a count/,
    ],
  ])("%s", async (_, fileName, bytes, message) => {
    await expect(importModel(fileName, bytes)).rejects.toThrow(message);
  });
});

describe("their honest neighbours still open", () => {
  it.each([
    ["a binary STL with bytes after its triangles", "a.stl", () => countedStl(1, 2), 1],
    ["an ASCII PLY", "a.ply", () => asciiPly(boxCorners().slice(0, 4), FACES), 2],
    ["a binary PLY", "a.ply", () => binaryPly(boxCorners().slice(0, 4), FACES), 2],
  ])("%s", async (_, fileName, make, faces) => {
    const [part] = await importModel(fileName, make());
    expect(part.stats.faces).toBe(faces);
  });
});
