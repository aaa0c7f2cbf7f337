// The OBJ fast path against three.js's OBJLoader, which it stands in for: for every file it
// accepts, the same meshes, positions and normals to the bit; every file it does not accept is
// declined, and importing it still gives the loader's result.
import { describe, expect, it } from "vitest";
import { OBJLoader } from "three/examples/jsm/loaders/OBJLoader.js";
import { scanSimpleObj } from "../../../viewer/formats/obj/obj-scanner.js";
import { importModel } from "../../../viewer/formats/import.js";
import {
  MISSING_VERTEX_MESSAGE,
  NON_NUMERIC_COORDINATES_MESSAGE,
} from "../../../viewer/messages.js";
import { boxObj, text } from "../../../../testkit/models/models.js";

const encode = (source) => new TextEncoder().encode(source);

function loaderResult(source) {
  const group = new OBJLoader().parse(source);
  return group.children.map((mesh) => ({
    name: mesh.name,
    isMesh: mesh.isMesh === true,
    positions: mesh.geometry.getAttribute("position")?.array,
    normals: mesh.geometry.getAttribute("normal")?.array,
    attributes: Object.keys(mesh.geometry.attributes).sort(),
  }));
}

// Bit-exact comparison: NaN and -0 included.
const bits = (array) => (array ? [...new Uint32Array(Float32Array.from(array).buffer)] : array);

// A waved grid of `cells` x `cells` squares written with the given number formatter.
function gridObj(cells, format = (x) => x.toFixed(6), faces = "triangles") {
  const lines = ["# grid"];
  for (let j = 0; j <= cells; j++) {
    for (let i = 0; i <= cells; i++) {
      const z = Math.sin(i * 0.7) * Math.cos(j * 0.3) * 12.345678;
      lines.push(`v ${format(i * 1.1)} ${format(j * -0.9)} ${format(z)}`);
    }
  }
  const w = cells + 1;
  for (let j = 0; j < cells; j++) {
    for (let i = 0; i < cells; i++) {
      const a = j * w + i + 1;
      if (faces === "quads") lines.push(`f ${a} ${a + 1} ${a + w + 1} ${a + w}`);
      else lines.push(`f ${a} ${a + 1} ${a + w + 1}`, `f ${a} ${a + w + 1} ${a + w}`);
    }
  }
  return lines.join("\n");
}

const ACCEPTED = [
  ["a box of quads", boxObj()],
  ["a triangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"],
  ["no line break at the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3"],
  ["Windows line breaks and tabs", "v\t0 0 0\r\nv 1  0 0 \r\n  v 0 1 0\r\n\r\nf 1\t2 3\r\n"],
  ["negative indices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n"],
  ["a pentagon as a fan", "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n"],
  [
    "comments and a byte order mark",
    "\ufeff# made by hand\nv 0 0 0\n# ü\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
  ],
  [
    "number forms",
    "v +1.5 -.25 3.\nv 1e2 -2.5E-3 0.000001\nv 1234567890123456789 1e-30 -0\nf 1 2 3\n",
  ],
  [
    "long decimals",
    "v 0.1234567890123456789 3.14159265358979323846 1e+22\nv 1e23 2 3\nv 0 0 1\nf 1 2 3\n",
  ],
  ["a degenerate triangle", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n"],
  ["a waved grid", gridObj(12)],
  [
    "a grid of quads with short numbers",
    gridObj(9, (x) => String(Math.round(x * 100) / 100), "quads"),
  ],
  ["a grid with exponents", gridObj(7, (x) => x.toExponential(9))],
];

const DECLINED = [
  ["an object name", boxObj({ name: "part" })],
  ["normals", boxObj({ normals: true })],
  ["texture coordinates", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n"],
  ["vertex colours", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n"],
  ["a w coordinate", "v 0 0 0 1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"],
  ["a vertex with a word", "v 0 0 0\nv 1 0 0\nv 0 1 abc\nf 1 2 3\n"],
  ["a vertex missing a value", "v 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"],
  ["an index out of range", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n"],
  ["index zero", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n"],
  ["a face of two corners", "v 0 0 0\nv 1 0 0\nf 1 2\n"],
  ["a smoothing group", "v 0 0 0\nv 1 0 0\nv 0 1 0\ns 1\nf 1 2 3\n"],
  ["a material", "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n"],
  ["a line element", "v 0 0 0\nv 1 0 0\nl 1 2\n"],
  ["Infinity", "v Infinity 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"],
  ["a number glued to a word", "v 1x 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"],
  ["a fractional index", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3.5\n"],
  ["a face before its vertices", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"],
  ["empty", ""],
];

describe("the OBJ fast path", () => {
  it.each(ACCEPTED)("%s: the loader's positions and normals, bit for bit", (_, source) => {
    const scanned = scanSimpleObj(encode(source));
    expect(scanned).not.toBeNull();
    const [expected, ...others] = loaderResult(source);
    expect(others).toEqual([]);
    expect(expected.attributes).toEqual(["normal", "position"]);
    expect(bits(scanned.positions)).toEqual(bits(expected.positions));
    expect(bits(scanned.normals)).toEqual(bits(expected.normals));
  });

  it.each([
    ["vertices alone", "v 0 0 0\nv 1 0 0\nv 0 1 0\n"],
    ["vertices and comments", "# scan\nv 0.1 -2.5e-3 7\r\n\nv 1e23 0.3 -0\nv 1 1 1"],
    ["a waved grid's vertices", gridObj(12).replace(/^f .*$/gm, "")],
  ])("%s: the loader's points, bit for bit", (_, source) => {
    const scanned = scanSimpleObj(encode(source));
    expect(scanned).not.toBeNull();
    const [expected, ...others] = loaderResult(source);
    expect(others).toEqual([]);
    expect(expected.isMesh).toBe(false);
    expect(expected.attributes).toEqual(["position"]);
    expect(bits(scanned.positions)).toEqual(bits(expected.positions));
    expect(scanned.normals).toBeNull();
  });

  it.each(DECLINED)("%s: declined", (_, source) => {
    expect(scanSimpleObj(encode(source))).toBeNull();
  });

  // A coordinate that is not a finite number, or a missing vertex, is refused by the import
  // whichever path read it.
  it.each([...ACCEPTED, ...DECLINED.filter(([name]) => !/empty|line element/.test(name))])(
    "%s: the import shows what the loader reads",
    async (_, source) => {
      const expected = loaderResult(source).filter((mesh) => mesh.isMesh);
      if (expected.some((mesh) => mesh.positions.some((value) => !Number.isFinite(value)))) {
        const failure = await importModel("model.obj", text(source)).catch((error) => error);
        expect([NON_NUMERIC_COORDINATES_MESSAGE, MISSING_VERTEX_MESSAGE]).toContain(
          failure.message,
        );
        return;
      }
      const [part] = await importModel("model.obj", text(source));
      const meshes = [];
      part.object.traverse((node) => node.isMesh && meshes.push(node));
      expect(meshes.map((mesh) => mesh.name)).toEqual(expected.map((mesh) => mesh.name));
      meshes.forEach((mesh, index) => {
        expect(bits(mesh.geometry.getAttribute("position").array)).toEqual(
          bits(expected[index].positions),
        );
        const normal = mesh.geometry.getAttribute("normal");
        // Without normals of its own the mesh is drawn with its faces' normals, which are the
        // loader's here (the test above compares them bit for bit).
        if (!normal) expect(mesh.material.flatShading).toBe(true);
        else if (expected[index].normals) {
          expect(bits(normal.array)).toEqual(bits(expected[index].normals));
        }
      });
    },
  );
});
