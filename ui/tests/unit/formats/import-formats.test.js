import { describe, expect, it } from "vitest";
import { Group } from "three";
import { supportedExtensions } from "../../../formats.js";
import { fileExtension, isSupportedFile } from "../../../formats.js";
import { importModel } from "../../../viewer/formats/import.js";
import { NON_NUMERIC_COORDINATES_MESSAGE } from "../../../viewer/messages.js";
import {
  BOX_QUADS,
  asciiPly,
  asciiStl,
  binaryStl,
  boxCorners,
  boxObj,
  boxTriangles,
  text,
  viewInLargerBuffer,
} from "../../../../testkit/models/models.js";
import { expectDefaultMaterial } from "../fixtures/default-material.js";
import formatTableText from "../../../../formats.json?raw";

const meshesOf = (root) => {
  const meshes = [];
  root.traverse((node) => node.isMesh && meshes.push(node));
  return meshes;
};

describe("fileExtension and isSupportedFile", () => {
  it.each([
    ["Bracket.final.STL", "stl", true],
    ["part.Stl", "stl", true],
    [".obj", "obj", true],
    ["mesh.", "", false],
    ["stl", "stl", true],
    ["README", "readme", false],
    ["scene.GLTF", "gltf", true],
    ["model.glb", "glb", true],
    ["box.3MF", "3mf", true],
    ["cloud.ply", "ply", true],
    ["notes.txt", "txt", false],
    [" part.stl ", "stl ", false],
  ])("%j has extension %j (supported: %s)", (name, extension, supported) => {
    expect(fileExtension(name)).toBe(extension);
    expect(isSupportedFile(name)).toBe(supported);
  });

  it("accepts the extensions of the format table, in its order", () => {
    const table = JSON.parse(formatTableText);
    expect(supportedExtensions).toEqual(table.formats.map((format) => format.extension));
    expect(supportedExtensions.length).toBeGreaterThan(0);
    expect(Object.isFrozen(supportedExtensions)).toBe(true);
  });
});

describe("importModel refuses what it cannot read", () => {
  it.each([
    ["notes.txt", "Unsupported file type: .txt"],
    ["mesh.", "Unsupported file type: .unknown"],
    ["README", "Unsupported file type: .readme"],
    ["model.DWG", "Unsupported file type: .dwg"],
    ["weird.constructor", "Unsupported file type: .constructor"],
  ])("%s rejects with %j", async (name, message) => {
    await expect(importModel(name, text("solid x\nendsolid x\n"))).rejects.toThrow(
      new Error(message),
    );
  });
});

describe("importModel refuses coordinates that are not numbers", () => {
  it.each([
    ["an OBJ vertex with a word", "bad.obj", () => text("v 0 0 0\nv 1 0 0\nv 0 1 abc\nf 1 2 3\n")],
    [
      "a binary STL with a NaN float",
      "bad.stl",
      () =>
        binaryStl([
          [
            [0, 0, 0],
            [1, 0, 0],
            [0, NaN, 0],
          ],
        ]),
    ],
  ])("%s", async (_, name, bytes) => {
    await expect(importModel(name, bytes())).rejects.toThrow(
      new Error(NON_NUMERIC_COORDINATES_MESSAGE),
    );
  });

  it("still takes a file whose numbers are all finite", async () => {
    const [part] = await importModel("good.obj", text("v 0 0 0\nv 1 0 0\nv 0 1 2\nf 1 2 3\n"));
    expect(part.stats.boundingBox).toEqual({ x: 1, y: 1, z: 2 });
  });
});

describe("STL", () => {
  const cube = binaryStl(boxTriangles([2, 3, 4]), { normal: [9, 9, 9] });

  it.each([["cube.stl"], ["PART.stl"], ["part.Stl"], ["stl"]])(
    "a binary 12-triangle box named %s gives 36 vertices and 12 faces",
    async (name) => {
      const parts = await importModel(name, cube);
      expect(parts).toHaveLength(1);
      const [part] = parts;
      expect(part.name).toBe(name);
      expect(part.object.isMesh).toBe(true);
      expect(part.object.name).toBe("model");
      expect(part.stats).toEqual({ vertices: 36, faces: 12, boundingBox: { x: 2, y: 3, z: 4 } });
      expectDefaultMaterial(part.object.material);
    },
  );

  it("draws each face with its triangle's normal, not the file's facet normal", async () => {
    const [part] = await importModel("cube.stl", cube);
    expect(part.object.geometry.getAttribute("normal")).toBeUndefined();
    expect(part.object.material.flatShading).toBe(true);
  });

  it("reads the text form", async () => {
    const [part] = await importModel("cube.stl", asciiStl(boxTriangles([1, 1, 1])));
    expect(part.stats).toEqual({ vertices: 36, faces: 12, boundingBox: { x: 1, y: 1, z: 1 } });
  });

  it("shows a file whose header announces facet colours in the default colour", async () => {
    const coloured = binaryStl(boxTriangles(), { header: "COLOR=\xff\x00\x00\xff made by a tool" });
    const [part] = await importModel("coloured.stl", coloured);
    expectDefaultMaterial(part.object.material);
    expect(part.stats.faces).toBe(12);
  });

  it("reads a view into a larger buffer exactly like the bytes on their own", async () => {
    const [alone] = await importModel("cube.stl", cube);
    const [viewed] = await importModel("cube.stl", viewInLargerBuffer(cube));
    expect(viewed.stats).toEqual(alone.stats);
    expect(viewed.object.geometry.getAttribute("position").array).toEqual(
      alone.object.geometry.getAttribute("position").array,
    );
  });

  it("gives each import a material of its own", async () => {
    const [first] = await importModel("a.stl", cube);
    const [second] = await importModel("b.stl", cube);
    expect(first.object.material).not.toBe(second.object.material);
  });

  it("reads a file without geometry as an empty part", async () => {
    const [part] = await importModel("empty.stl", binaryStl([]));
    expect(part.stats).toEqual({ vertices: 0, faces: 0, boundingBox: { x: 0, y: 0, z: 0 } });
  });
});

describe("PLY", () => {
  it("counts each quad of an 8-vertex box as two triangles", async () => {
    const [part] = await importModel("box.ply", asciiPly(boxCorners([1, 2, 3]), BOX_QUADS));
    expect(part.stats).toEqual({ vertices: 8, faces: 12, boundingBox: { x: 1, y: 2, z: 3 } });
    expect(part.object.name).toBe("model");
    expectDefaultMaterial(part.object.material);
    // Indexed: the normal of a corner is the normalised sum over the faces that share it.
    const normal = part.object.geometry.getAttribute("normal");
    const corner6 = [normal.getX(6), normal.getY(6), normal.getZ(6)];
    corner6.forEach((value) => expect(value).toBeGreaterThan(0));
    expect(Math.hypot(...corner6)).toBeCloseTo(1, 6);
  });

  it("shows per-face colours in the default material, one normal per triangle", async () => {
    const triangles = BOX_QUADS.flatMap(([a, b, c, d]) => [
      [a, b, c],
      [a, c, d],
    ]);
    const colours = triangles.map(() => [255, 0, 0]);
    const ply = asciiPly(boxCorners(), triangles, { faceColors: colours });
    const [part] = await importModel("painted.ply", ply);
    expect(part.stats.vertices).toBe(36);
    expect(part.stats.faces).toBe(12);
    expectDefaultMaterial(part.object.material);
    const normal = part.object.geometry.getAttribute("normal");
    expect([normal.getX(0) + 0, normal.getY(0) + 0, normal.getZ(0)]).toEqual([0, 0, -1]);
  });

  it("shows per-vertex colours in the default material", async () => {
    const colours = boxCorners().map(() => [0, 255, 0]);
    const ply = asciiPly(boxCorners(), BOX_QUADS, { vertexColors: colours });
    const [part] = await importModel("green.ply", ply);
    expect(part.object.geometry.getAttribute("color")).toBeDefined();
    expectDefaultMaterial(part.object.material);
  });
});

describe("OBJ", () => {
  it("counts 10 bare vertices as 10 vertices and 10 points, without faces", async () => {
    const lines = Array.from({ length: 10 }, (_, i) => `v ${i} ${i * 2} 0`).join("\n");
    const [part] = await importModel("cloud.obj", text(lines));
    expect(part.stats).toEqual({
      vertices: 10,
      faces: 0,
      points: 10,
      boundingBox: { x: 9, y: 18, z: 0 },
    });
    expect(part.object).toBeInstanceOf(Group);
  });

  it("gives one part with a new default material on each of three objects", async () => {
    const obj = ["A", "B", "C"].map((name) => boxObj({ name })).join("");
    // Vertex numbers are global in OBJ: shift the later objects' face references.
    const shifted = obj
      .split("\n")
      .reduce(
        (state, line) => {
          if (line.startsWith("o ")) state.offset = state.seen;
          if (line.startsWith("v ")) state.seen++;
          const out = line.startsWith("f ")
            ? "f " +
              line
                .slice(2)
                .split(" ")
                .map((i) => Number(i) + state.offset)
                .join(" ")
            : line;
          state.lines.push(out);
          return state;
        },
        { lines: [], seen: 0, offset: 0 },
      )
      .lines.join("\n");
    const [part, ...rest] = await importModel("three.obj", text(shifted));
    expect(rest).toHaveLength(0);
    expect(part.name).toBe("three.obj");
    expect(part.object.name).toBe("");
    const meshes = meshesOf(part.object);
    expect(meshes.map((mesh) => mesh.name)).toEqual(["A", "B", "C"]);
    meshes.forEach((mesh) => expectDefaultMaterial(mesh.material));
    expect(new Set(meshes.map((mesh) => mesh.material)).size).toBe(3);
    expect(part.stats.vertices).toBe(3 * 36);
    expect(part.stats.faces).toBe(3 * 12);
  });

  it("keeps the file's normals and draws faces without them with their triangles' own", async () => {
    const [withNormals] = await importModel("n.obj", text(boxObj({ normals: true })));
    const [kept] = meshesOf(withNormals.object);
    expect(new Set(kept.geometry.getAttribute("normal").array)).toEqual(new Set([0, 1]));
    expect(kept.geometry.getAttribute("normal").getZ(0)).toBe(1);
    expect(kept.material.flatShading).toBe(false);

    const [without] = await importModel("plain.obj", text(boxObj()));
    const [flat] = meshesOf(without.object);
    expect(flat.geometry.getAttribute("normal")).toBeUndefined();
    expect(flat.material.flatShading).toBe(true);
  });

  it("leaves the parser's materials on lines and points", async () => {
    const lines = Array.from({ length: 10 }, (_, i) => `v ${i} 0 0`).join("\n");
    const [cloud] = await importModel("cloud.obj", text(lines));
    expect(cloud.object.children[0].isPoints).toBe(true);
    expect(cloud.object.children[0].material.type).toBe("PointsMaterial");

    const [wire] = await importModel("wire.obj", text("v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n"));
    const line = wire.object.children[0];
    expect(line.isLineSegments).toBe(true);
    expect(line.material.type).toBe("LineBasicMaterial");
    expect(wire.stats).toEqual({ vertices: 3, faces: 1, boundingBox: { x: 1, y: 1, z: 0 } });
  });

  it("drops a byte-order mark and never reads material libraries", async () => {
    const obj = "\ufeffmtllib missing.mtl\nusemtl red\n" + boxObj();
    const [part] = await importModel("bom.obj", text(obj));
    expect(part.stats.faces).toBe(12);
    expectDefaultMaterial(meshesOf(part.object)[0].material);
  });
});
