// Our own OFF reader: the keyword's variants, colours of vertices and faces, faces fanned into
// triangles, a file without faces as points, and a message for every kind of damage.
import { describe, expect, it } from "vitest";
import { offGeometry } from "../../../viewer/formats/off/off-geometry.js";
import { MAX_FACE_CORNERS } from "../../../viewer/limits.js";
import { MISSING_VERTEX_MESSAGE } from "../../../viewer/messages.js";
import { offBox } from "../../../../testkit/models/mesh-formats.js";
import { text } from "../../../../testkit/models/models.js";

const read = (source) => offGeometry(text(source).buffer);
const SQUARE = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
const rounded = (values) => [...values].map((value) => Math.round(value * 1000) / 1000);

describe("offGeometry reads", () => {
  it.each([
    ["the counts on their own line", `OFF\n4 1 0\n${SQUARE}4 0 1 2 3\n`, 2, 4],
    ["the counts on the keyword's line", `OFF 4 1 0\n${SQUARE}4 0 1 2 3\n`, 2, 4],
    [
      "comments and blank lines",
      `# made by hand\nOFF\n\n4 1 0 # counts\n${SQUARE}\n4 0 1 2 3\n`,
      2,
      4,
    ],
    ["Windows line ends", `OFF\r\n4 1 0\r\n${SQUARE.replaceAll("\n", "\r\n")}4 0 1 2 3\r\n`, 2, 4],
    ["a pentagon as a fan of three", `OFF\n5 1 0\n${SQUARE}0.5 2 0\n5 0 1 2 4 3\n`, 3, 5],
    [
      "edges and points among faces, which draw nothing",
      `OFF\n4 3 0\n${SQUARE}2 0 1\n1 2\n3 0 1 2\n`,
      1,
      4,
    ],
    [
      "normals before nothing else (NOFF)",
      `NOFF\n3 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n`,
      1,
      3,
    ],
    ["the generator's box", new TextDecoder().decode(offBox()), 12, 8],
  ])("%s", (_, source, triangles, vertices) => {
    const geometry = read(source);
    expect(geometry.getAttribute("position").count).toBe(triangles * 3);
    expect(geometry.userData.fileCounts).toEqual({ vertices, faces: triangles });
    expect(geometry.userData.points).toBeUndefined();
  });

  it("fans a face from its first corner, in the file's order", () => {
    const geometry = read(`OFF\n4 1 0\n${SQUARE}4 0 1 2 3\n`);
    expect([...geometry.getAttribute("position").array]).toEqual([
      0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0,
    ]);
  });

  it.each([
    [
      "face colours as whole numbers to 255",
      `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n`,
      [1, 0, 0],
    ],
    [
      "face colours as fractions, with alpha",
      `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 0 1 0 0.5\n`,
      [0, 1, 0],
    ],
    [
      "whole numbers none above 1 as fractions",
      `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 0 0 1\n`,
      [0, 0, 1],
    ],
    [
      "vertex colours (COFF)",
      `COFF\n3 1 0\n0 0 0 255 255 0 255\n1 0 0 255 255 0 255\n0 1 0 255 255 0 255\n3 0 1 2\n`,
      [1, 1, 0],
    ],
    [
      "vertex colours after normals (CNOFF)",
      `CNOFF\n3 1 0\n0 0 0 0 0 1 0 1 1\n1 0 0 0 0 1 0 1 1\n0 1 0 0 0 1 0 1 1\n3 0 1 2\n`,
      [0, 1, 1],
    ],
  ])("%s", (_, source, colour) => {
    const colours = read(source).getAttribute("color");
    expect(colours.count).toBe(3);
    for (let corner = 0; corner < 3; corner++) {
      expect(rounded(colours.array.subarray(corner * 3, corner * 3 + 3))).toEqual(colour);
    }
  });

  it("gives the faces without a colour of their own the default colour once others have one", () => {
    const colours = read(`OFF\n4 2 0\n${SQUARE}3 0 1 2 255 0 0\n3 0 2 3\n`).getAttribute("color");
    expect(rounded(colours.array.subarray(0, 3))).toEqual([1, 0, 0]);
    expect(rounded(colours.array.subarray(9, 12))).not.toEqual([1, 0, 0]);
  });

  it("leaves colours off a file that has none", () => {
    expect(read(`OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n`).hasAttribute("color")).toBe(false);
  });

  it("reads a file without faces as points of its vertices", () => {
    const geometry = read(`COFF\n2 0 0\n0 0 0 255 0 0\n1 2 3 0 0 255\n`);
    expect(geometry.userData.points).toBe(true);
    expect([...geometry.getAttribute("position").array]).toEqual([0, 0, 0, 1, 2, 3]);
    expect(geometry.getAttribute("color").count).toBe(2);
  });
});

describe("offGeometry says what is wrong", () => {
  const damaged = (detail) => `The OFF file is damaged (${detail}), so it cannot be shown.`;
  it.each([
    ["no keyword", "solid x\n", damaged("it does not begin with OFF")],
    ["an empty file", "", damaged("it does not begin with OFF")],
    [
      "four dimensions",
      "4OFF\n1 0 0\n0 0 0 0\n",
      damaged("only three-dimensional vertices are read"),
    ],
    ["binary OFF", "OFF BINARY\n", damaged("binary OFF is not read")],
    ["counts that are words", "OFF\nmany 1 0\n", damaged("its counts are not numbers")],
    ["no counts", "OFF\n", damaged("its counts are not numbers")],
    [
      "counts past its bytes",
      "OFF\n1000000 1 0\n0 0 0\n",
      damaged("it declares 1000000 vertices and 1 faces, more than it holds"),
    ],
    [
      "a vertex with a word",
      `OFF\n3 1 0\n0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n${" ".repeat(40)}`,
      damaged("vertex 2 has no coordinates"),
    ],
    [
      "too few vertex lines",
      `OFF\n3 0 0\n0 0 0\n${" ".repeat(40)}`,
      damaged("it ends after 1 of its 3 vertices"),
    ],
    [
      "a COFF vertex without colour",
      `COFF\n1 0 0\n0 0 0\n${" ".repeat(40)}`,
      damaged("vertex 1 has no colour"),
    ],
    [
      "too few face lines",
      `OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n${" ".repeat(40)}`,
      damaged("it ends after 1 of its 2 faces"),
    ],
    [
      "a face cut short",
      `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n${" ".repeat(40)}`,
      damaged("face 1 is cut short"),
    ],
    [
      "a face naming a vertex it does not hold",
      `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n`,
      MISSING_VERTEX_MESSAGE,
    ],
    [
      "a face naming a negative vertex",
      `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 -1\n`,
      MISSING_VERTEX_MESSAGE,
    ],
  ])("%s", (_, source, message) => {
    expect(() => read(source)).toThrow(new Error(message));
  });

  it("refuses a face of more corners than the viewer reads, by name of the limit", () => {
    const corners = MAX_FACE_CORNERS + 1;
    const source = `OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n${corners} ${"0 ".repeat(corners)}\n`;
    expect(() => read(source)).toThrow(
      /^The OFF file has a face of 65,537 corners, more than the 65,536/,
    );
  });
});
