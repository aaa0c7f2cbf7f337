// Faces that name vertices a file does not hold, and PLY headers that promise what the body does
// not hold, are refused with their own messages instead of showing garbage or a wrong fault.
import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import {
  MISSING_VERTEX_MESSAGE,
  NON_NUMERIC_COORDINATES_MESSAGE,
} from "../../../viewer/messages.js";
import {
  BOX_QUADS,
  asciiPly,
  binaryPly,
  boxCorners,
  text,
} from "../../../../testkit/models/models.js";

const TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
const BOX = boxCorners([1, 2, 3]);
const FORMATS = ["ascii", "binary_little_endian", "binary_big_endian"];
const ply = (format, vertices, faces) =>
  format === "ascii" ? asciiPly(vertices, faces) : binaryPly(vertices, faces, { format });

async function messageOf(name, bytes) {
  return importModel(name, bytes).then(
    (parts) => `imported ${parts[0].stats.vertices} vertices, ${parts[0].stats.faces} faces`,
    (error) => error.message,
  );
}

describe("an OBJ face naming a vertex the file does not hold", () => {
  it.each([
    ["past the last vertex", `${TRIANGLE}f 1 2 4\n`],
    ["vertex zero", `${TRIANGLE}f 0 1 2\n`],
    ["a negative index past the start", `${TRIANGLE}f -1 -2 -4\n`],
    ["a vertex defined only below the face", `f 1 2 3\n${TRIANGLE}`],
    [
      "a corner with texture and normal numbers",
      `${TRIANGLE}vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 7/1/1\n`,
    ],
    ["a corner that is not a number", `${TRIANGLE}f 1 2 x\n`],
    ["the fourth corner of a quad", `${TRIANGLE}v 1 1 0\nf 1 2 4 5\n`],
  ])("%s is refused as a missing vertex", async (_, obj) => {
    expect(await messageOf("bad.obj", text(obj))).toBe(MISSING_VERTEX_MESSAGE);
  });

  it.each([
    ["negative indices within the file", `${TRIANGLE}f -3 -2 -1\n`, "imported 3 vertices, 1 faces"],
    [
      "a line continued with a backslash",
      `v 0 0 0\nv 1 0 \\\n0\nv 0 1 0\nf 1 2 3\n`,
      "imported 3 vertices, 1 faces",
    ],
    [
      "a two-corner face, which makes no triangle",
      `${TRIANGLE}f 1 9\nf 1 2 3\n`,
      "imported 3 vertices, 1 faces",
    ],
    [
      "a coordinate that is a word",
      "v 0 0 0\nv 1 0 0\nv 0 1 abc\nf 1 2 3\n",
      NON_NUMERIC_COORDINATES_MESSAGE,
    ],
  ])("%s keeps its outcome", async (_, obj, outcome) => {
    expect(await messageOf("model.obj", text(obj))).toBe(outcome);
  });
});

describe("an OBJ line or point naming a vertex the file does not hold", () => {
  it.each([
    ["a line past the last vertex", `${TRIANGLE}l 1 4\n`],
    ["a line naming vertex zero", `${TRIANGLE}l 0 1\n`],
    ["a line with texture numbers", `${TRIANGLE}vt 0 0\nl 1/1 2/1 9/1\n`],
    ["a line before its vertices", `l 1 2\n${TRIANGLE}`],
    ["a point past the last vertex", `${TRIANGLE}p 7\n`],
    ["a point with a negative index past the start", `${TRIANGLE}p -4\n`],
    ["a point that is not a number", `${TRIANGLE}p x\n`],
    ["a good face beside a bad line", `${TRIANGLE}f 1 2 3\no wire\nl 2 5\n`],
  ])("%s is refused as a missing vertex", async (_, obj) => {
    expect(await messageOf("bad.obj", text(obj))).toBe(MISSING_VERTEX_MESSAGE);
  });

  it.each([
    ["lines and points within the file", `${TRIANGLE}l 1 2 3 -3\np -1 2\n`],
    ["a line with texture numbers within the file", `${TRIANGLE}vt 0 0\nl 1/1 3/1\n`],
  ])("%s: the model is shown", async (_, obj) => {
    expect(await messageOf("model.obj", text(obj))).toMatch(/^imported /);
  });

  it("a bad coordinate beside good lines keeps the not-numbers message", async () => {
    const obj = "v 0 0 0\nv 1 0 0\nv 0 nan 0\nl 1 2 3\n";
    expect(await messageOf("model.obj", text(obj))).toBe(NON_NUMERIC_COORDINATES_MESSAGE);
  });
});

describe("a PLY face naming a vertex the file does not hold", () => {
  it.each(
    FORMATS.flatMap((format) => [
      [format, "past the end", [[0, 1, 8]]],
      [format, "negative", [[0, -1, 2]]],
      [format, "in a quad", [[0, 1, 2, 99]]],
    ]),
  )("%s, %s, is refused", async (format, _, faces) => {
    expect(await messageOf("bad.ply", ply(format, BOX, faces))).toBe(MISSING_VERTEX_MESSAGE);
  });

  it.each(FORMATS)(
    "%s: a box still imports, and a pentagon the parser passes over is ignored",
    async (format) => {
      expect(await messageOf("box.ply", ply(format, BOX, BOX_QUADS))).toBe(
        "imported 8 vertices, 12 faces",
      );
      const withPentagon = ply(format, BOX, [...BOX_QUADS, [0, 1, 2, 3, 99]]);
      expect(await messageOf("box.ply", withPentagon)).toBe("imported 8 vertices, 12 faces");
    },
  );
});

describe("a PLY header that promises more than the body holds", () => {
  // The box with its header's vertex count replaced by `declared`.
  const moreVertices = (format, declared) => {
    const bytes = ply(format, BOX, BOX_QUADS);
    const headerLength = new TextDecoder("latin1").decode(bytes).indexOf("end_header\n") + 11;
    const header = new TextDecoder().decode(bytes.subarray(0, headerLength));
    const patched = text(header.replace("element vertex 8", `element vertex ${declared}`));
    const out = new Uint8Array(patched.length + bytes.length - headerLength);
    out.set(patched);
    out.set(bytes.subarray(headerLength), patched.length);
    return out;
  };
  const cut = (bytes, drop) => bytes.subarray(0, bytes.length - drop);
  const asciiBox = new TextDecoder().decode(asciiPly(BOX, BOX_QUADS));
  const declares = (count, noun, found) =>
    `The PLY file's header declares ${count} ${noun}, but the file holds only ${found}, so it ` +
    "cannot be shown.";

  it.each([
    [
      "ascii, 10 vertices declared, 8 written before the faces",
      () => moreVertices("ascii", 10),
      declares(10, "vertices", 8),
    ],
    [
      "ascii, the last two faces missing",
      () => text(asciiBox.split("\n").slice(0, -3).join("\n") + "\n"),
      declares(6, "faces", 4),
    ],
    [
      "ascii, cut inside the last vertex line",
      () => text(asciiBox.slice(0, asciiBox.indexOf("0 2 3\n4 ") + 2)),
      declares(8, "vertices", 7),
    ],
    [
      "binary, 10 vertices declared and no faces written",
      () => cut(moreVertices("binary_little_endian", 10), 6 * 17),
      declares(10, "vertices", 8),
    ],
    [
      "binary, the last face cut short",
      () => cut(binaryPly(BOX, BOX_QUADS), 3),
      declares(6, "faces", 5),
    ],
    [
      "big-endian binary, one vertex short",
      () => cut(binaryPly(BOX, [], { format: "binary_big_endian" }), 12),
      declares(8, "vertices", 7),
    ],
  ])("%s", async (_, bytes, message) => {
    expect(await messageOf("short.ply", bytes())).toBe(message);
  });

  it.each([
    ["binary_middle_endian", 'names the format "binary_middle_endian"'],
    ["", "names no format"],
  ])("a header with format %j is refused", async (format, words) => {
    const header = format ? `format ${format} 1.0\n` : "";
    const bytes = text(
      `ply\n${header}element vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n0 0 0\n`,
    );
    expect(await messageOf("odd.ply", bytes)).toBe(
      `The PLY file's header ${words}, which is not ascii, binary_little_endian or binary_big_endian, so it cannot be shown.`,
    );
  });

  it("takes an ASCII body that does not keep one element a line, as the parser does", async () => {
    const header =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const bytes = text(`${header}0 0 0 1 0 0\n0 1 0 3 0 1 2\n`);
    expect(await messageOf("wrapped.ply", bytes)).toBe("imported 3 vertices, 1 faces");
  });
});
