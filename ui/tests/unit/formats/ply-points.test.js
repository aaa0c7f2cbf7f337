// The direct reader of binary point clouds gives what the PLY loader gives for the same bytes,
// for every layout of rows a scan may have, and hands back the files it does not read.
import { describe, expect, it } from "vitest";
import { PLYLoader } from "three/examples/jsm/loaders/PLYLoader.js";
import { checkPly } from "../../../viewer/formats/ply/ply-check.js";
import { binaryPlyPoints } from "../../../viewer/formats/ply/ply-points.js";
import { plyGeometry } from "../../../viewer/formats/ply/ply-geometry.js";

const SETTERS = {
  char: ["setInt8", 1],
  uchar: ["setUint8", 1],
  short: ["setInt16", 2],
  ushort: ["setUint16", 2],
  int: ["setInt32", 4],
  uint: ["setUint32", 4],
  float: ["setFloat32", 4],
  double: ["setFloat64", 8],
};

// A binary PLY of `elements`: [{ name, properties: [[type, name]], rows: [[value, ...]] }].
function plyBytes(elements, format = "binary_little_endian") {
  const lines = ["ply", `format ${format} 1.0`, "comment written by the test"];
  for (const element of elements) {
    lines.push(`element ${element.name} ${element.rows.length}`);
    for (const [type, name] of element.properties) lines.push(`property ${type} ${name}`);
  }
  lines.push("end_header");
  const head = new TextEncoder().encode(lines.join("\n") + "\n");
  const rowSize = (element) => element.properties.reduce((sum, [t]) => sum + SETTERS[t][1], 0);
  const body = elements.reduce((sum, element) => sum + rowSize(element) * element.rows.length, 0);
  const bytes = new Uint8Array(head.length + body);
  bytes.set(head);
  const view = new DataView(bytes.buffer);
  let at = head.length;
  for (const element of elements) {
    for (const row of element.rows) {
      element.properties.forEach(([type], i) => {
        view[SETTERS[type][0]](at, row[i], format === "binary_little_endian");
        at += SETTERS[type][1];
      });
    }
  }
  return bytes.buffer;
}

const rowsOf = (count, make) => Array.from({ length: count }, (_, i) => make(i));
const xyz = [
  ["float", "x"],
  ["float", "y"],
  ["float", "z"],
];
const rgb = (type = "uchar") => [
  [type, "red"],
  [type, "green"],
  [type, "blue"],
];

const CASES = [
  [
    "float positions, byte colours",
    [
      {
        name: "vertex",
        properties: [...xyz, ...rgb()],
        rows: rowsOf(50, (i) => [i * 0.5, -i, i / 3, i * 5, 255 - i, (i * 37) % 256]),
      },
    ],
  ],
  [
    "big-endian doubles with normals and byte colours",
    [
      {
        name: "vertex",
        properties: [
          ["double", "x"],
          ["double", "y"],
          ["double", "z"],
          ["float", "nx"],
          ["float", "ny"],
          ["float", "nz"],
          ...rgb(),
        ],
        rows: rowsOf(20, (i) => [i * 1e-7, 1e6 + i, -i, 0, 1, 0, i, i, i]),
      },
    ],
    "binary_big_endian",
  ],
  [
    "short colours and texture coordinates",
    [
      {
        name: "vertex",
        properties: [...xyz, ["float", "s"], ["float", "t"], ...rgb("ushort")],
        rows: rowsOf(10, (i) => [i, i, i, i / 10, 1 - i / 10, i * 20, 300, 7]),
      },
    ],
  ],
  [
    "other elements before and after the points",
    [
      {
        name: "camera",
        properties: [
          ["float", "view_px"],
          ["int", "id"],
        ],
        rows: rowsOf(3, (i) => [i, i]),
      },
      {
        name: "vertex",
        properties: [...xyz, ["uchar", "alpha"]],
        rows: rowsOf(12, (i) => [i, 2 * i, 3 * i, 9]),
      },
      { name: "range_grid", properties: [["uchar", "n"]], rows: rowsOf(5, (i) => [i]) },
    ],
  ],
  [
    "the loader's other names for coordinates and colours",
    [
      {
        name: "vertex",
        properties: [
          ["int", "px"],
          ["short", "py"],
          ["char", "posz"],
          ["uchar", "diffuse_red"],
          ["uchar", "diffuse_green"],
          ["uchar", "diffuse_blue"],
        ],
        rows: rowsOf(8, (i) => [i * 1000, -i, -i, 1, 2, 3]),
      },
    ],
  ],
  [
    "a name given twice: the last counts",
    [
      {
        name: "vertex",
        properties: [
          ["float", "x"],
          ["float", "x"],
          ["float", "y"],
          ["float", "z"],
        ],
        rows: rowsOf(4, (i) => [i, 100 + i, 0, 0]),
      },
    ],
  ],
  [
    "two vertex elements",
    [
      { name: "vertex", properties: [...xyz], rows: rowsOf(3, (i) => [i, 0, 0]) },
      { name: "vertex", properties: [...xyz], rows: rowsOf(2, (i) => [0, i, 0]) },
    ],
  ],
  ["no rows", [{ name: "vertex", properties: [...xyz], rows: [] }]],
];

const attributesOf = (geometry) =>
  Object.fromEntries(
    Object.entries(geometry.attributes).map(([name, a]) => [
      name,
      [a.itemSize, Array.from(a.array)],
    ]),
  );

describe("reading a binary point cloud directly", () => {
  it.each(CASES)("%s gives the loader's attributes", (_, elements, format) => {
    const buffer = plyBytes(elements, format);
    const direct = binaryPlyPoints(buffer, checkPly(new Uint8Array(buffer)));
    const loaded = new PLYLoader().parse(buffer);
    expect(direct).not.toBeNull();
    expect(attributesOf(direct)).toEqual(attributesOf(loaded));
    expect(direct.index).toBeNull();
    if (loaded.boundingSphere.radius >= 0) {
      expect(direct.boundingSphere.radius).toBeCloseTo(loaded.boundingSphere.radius, 5);
    }
  });

  it.each([
    [
      "a text file",
      new TextEncoder().encode(
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n1 2 3\n",
      ).buffer,
    ],
    ["faces", plyBytesWithFace()],
  ])("leaves %s to the loader", (_, buffer) => {
    expect(binaryPlyPoints(buffer, checkPly(new Uint8Array(buffer)))).toBeNull();
  });

  it("leaves rows past the file's end to the loader's own checks", () => {
    const buffer = plyBytes([
      { name: "vertex", properties: xyz, rows: rowsOf(4, (i) => [i, i, i]) },
    ]);
    const header = checkPly(new Uint8Array(buffer));
    expect(binaryPlyPoints(buffer.slice(0, buffer.byteLength - 1), header)).toBeNull();
  });

  it("is what a point cloud file becomes, marked as points", () => {
    const buffer = plyBytes(CASES[0][1]);
    const geometry = plyGeometry(
      buffer,
      class {
        parse() {
          throw new Error("the loader was asked to read a point cloud");
        }
      },
    );
    expect(geometry.userData.points).toBe(true);
    expect(geometry.getAttribute("position").count).toBe(50);
  });
});

// One triangle: a face element with a list, which only the loader reads.
function plyBytesWithFace() {
  const head = new TextEncoder().encode(
    "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n" +
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n",
  );
  const bytes = new Uint8Array(head.length + 36 + 13);
  bytes.set(head);
  const view = new DataView(bytes.buffer);
  [0, 0, 0, 1, 0, 0, 0, 1, 0].forEach((v, i) => view.setFloat32(head.length + i * 4, v, true));
  view.setUint8(head.length + 36, 3);
  [0, 1, 2].forEach((v, i) => view.setInt32(head.length + 37 + i * 4, v, true));
  return bytes.buffer;
}
