// @vitest-environment jsdom
// Surface area and volume of known solids, through the same path the stats panel takes: a model
// file imported, its part's meshes collected in the file's own axes, then summed.
import { describe, expect, it } from "vitest";
import { Group, Mesh } from "three";
import { importModel } from "../../../viewer/formats/import.js";
import { collectMeshData } from "../../../viewer/tools/measure-data.js";
import { isClosed, measureMeshes, weldedCorners } from "../../../viewer/workers/mesh-measures.js";
import { measurePart } from "../../../viewer/tools/part-measures.js";
import {
  BOX_QUADS,
  binaryStl,
  boxCorners,
  boxObj,
  boxStl,
  boxTriangles,
  text,
} from "../../../../testkit/models/models.js";
import {
  boxesThreeMf,
  componentObject,
  meshObject,
  modelXml,
  relationships,
  zipPackage,
  CONTENT_TYPES,
} from "../../../../testkit/models/threemf.js";

// A 3MF package holding the given model part.
const packageOf = (model) =>
  zipPackage([
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    ["3D/3dmodel.model", model],
  ]);

async function measureFile(fileName, bytes) {
  const [part] = await importModel(fileName, bytes);
  return measureMeshes(collectMeshData(part.object));
}

// The box's triangles without the two of one face: a box open at its top.
const openBox = () => boxTriangles([1, 1, 1]).filter((_, index) => index !== 2 && index !== 3);

describe("area and volume of known solids", () => {
  it.each([
    ["unit cube STL", "cube.stl", () => boxStl([1, 1, 1]), 6, 1],
    ["2 x 3 x 4 box STL", "box.stl", () => boxStl([2, 3, 4]), 52, 24],
    ["unit cube OBJ", "cube.obj", () => text(boxObj({ normals: true })), 6, 1],
    ["box 3MF", "box.3mf", () => boxesThreeMf([{ size: [10, 20, 5] }]), 700, 1000],
    [
      "two boxes in one 3MF mesh",
      "two.3mf",
      () => boxesThreeMf([{ size: [1, 1, 1], copies: 2 }]),
      12,
      2,
    ],
  ])("%s", async (_, fileName, make, area, volume) => {
    const result = await measureFile(fileName, make());
    expect(result.area).toBeCloseTo(area, 4);
    expect(result.volume).toBeCloseTo(volume, 4);
  });

  it("has an area but no volume for a box open at the top", async () => {
    const result = await measureFile("open.stl", binaryStl(openBox()));
    expect(result.area).toBeCloseTo(5, 6);
    expect(result.volume).toBeNull();
  });

  it("has no volume when two triangles run one edge the same way", async () => {
    const flipped = boxTriangles([1, 1, 1]).map((t, i) => (i === 0 ? [t[0], t[2], t[1]] : t));
    const result = await measureFile("flipped.stl", binaryStl(flipped));
    expect(result.area).toBeCloseTo(6, 6);
    expect(result.volume).toBeNull();
  });

  it("measures a part scaled and moved by its build transform in the file's numbers", async () => {
    // A unit cube that a component takes in at twice its size, moved aside.
    const model = modelXml({
      objects: [
        meshObject(1, [1, 1, 1]),
        componentObject(2, ['objectid="1" transform="2 0 0 0 2 0 0 0 2 5 5 5"']),
      ],
      items: ['objectid="2"'],
    });
    const bytes = packageOf(model);
    const result = await measureFile("scaled.3mf", bytes);
    expect(result.area).toBeCloseTo(24, 4);
    expect(result.volume).toBeCloseTo(8, 4);
  });

  it("counts a mirrored component's volume as positive", async () => {
    const model = modelXml({
      objects: [
        meshObject(1, [1, 1, 1]),
        componentObject(2, ['objectid="1" transform="-1 0 0 0 3 0 0 0 1 0 0 0"']),
      ],
      items: ['objectid="2"'],
    });
    const bytes = packageOf(model);
    const result = await measureFile("mirrored.3mf", bytes);
    expect(result.volume).toBeCloseTo(3, 4);
  });

  it("does not depend on where framing put the part", async () => {
    const [part] = await importModel("box.stl", boxStl([2, 3, 4]));
    part.object.position.set(7, -3, 2);
    part.object.scale.setScalar(0.05);
    part.object.rotation.set(0.3, 1.1, -0.4);
    const result = measureMeshes(collectMeshData(part.object));
    expect(result.area).toBeCloseTo(52, 4);
    expect(result.volume).toBeCloseTo(24, 4);
  });

  it("gives no volume for a part with no triangles, and none when one of its meshes is open", async () => {
    expect(measureMeshes([])).toEqual({ area: 0, volume: null });
    const [closed] = await importModel("a.stl", boxStl([1, 1, 1]));
    const [open] = await importModel("b.stl", binaryStl(openBox()));
    const group = new Group();
    group.add(closed.object, new Mesh(open.object.geometry));
    const result = measureMeshes(collectMeshData(group));
    expect(result.area).toBeCloseTo(11, 5);
    expect(result.volume).toBeNull();
  });
});

describe("closed meshes", () => {
  it.each([
    ["a rounding error apart, as a seam's copies", 2e-6, true],
    ["a thousandth of the size apart", 1e-2, false],
  ])("joins corners %s: %s", (_, gap, joined) => {
    const positions = new Float32Array([10, 0, 5, 0, 10, 5, 10 + gap, 0, 5]);
    expect(weldedCorners(positions, new Uint32Array([0, 1, 2]))[2] === 0).toBe(joined);
  });

  it("joins near corners wherever they fall in its lookup grid, and keeps pairs apart", () => {
    // Pairs 3e-6 apart, every 3e-5 along X: the pairs cross the edges of the grid's cells.
    const pairs = 40;
    const positions = new Float32Array(pairs * 6);
    for (let k = 0; k < pairs; k++) {
      positions[k * 6] = 10 + k * 3e-5;
      positions[k * 6 + 3] = 10 + k * 3e-5 + 3e-6;
    }
    const corners = Uint32Array.from({ length: pairs * 2 }, (_, i) => i);
    const welded = weldedCorners(positions, corners);
    for (let k = 0; k < pairs; k++)
      expect([welded[2 * k], welded[2 * k + 1]]).toEqual([2 * k, 2 * k]);
  });

  it("joins corners at the same place, +0 and -0 alike", () => {
    const positions = new Float32Array([0, 0, 0, 1, 0, 0, -0, 0, 0, 1, 0, 0]);
    expect([...weldedCorners(positions, new Uint32Array([0, 1, 2, 3]))]).toEqual([0, 1, 0, 1]);
  });

  it.each([
    ["a tetrahedron", [0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0], true],
    ["a tetrahedron missing a face", [0, 1, 2, 0, 3, 1, 1, 3, 2], false],
    ["one edge shared by three faces", [0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0, 1, 0, 4], false],
    ["nothing", [], false],
  ])("%s", (_, corners, closed) => {
    expect(isClosed(new Uint32Array(corners))).toBe(closed);
  });

  it("reads the box's quads as a closed indexed mesh", () => {
    const corners = BOX_QUADS.flatMap(([a, b, c, d]) => [a, b, c, a, c, d]);
    const positions = new Float32Array(boxCorners([1, 2, 3]).flat());
    const result = measureMeshes([{ positions, index: new Uint16Array(corners), matrix: null }]);
    expect(result.area).toBeCloseTo(22, 6);
    expect(result.volume).toBeCloseTo(6, 6);
  });
});

describe("measuring a part", () => {
  it("measures small parts at once, without a worker", async () => {
    const [part] = await importModel("cube.stl", boxStl([1, 1, 1]));
    const createWorker = () => {
      throw new Error("no worker expected");
    };
    const result = await measurePart(part.object, { createWorker });
    expect(result.volume).toBeCloseTo(1, 9);
  });

  it("hands big parts to a worker, and stops it when the result is no longer wanted", async () => {
    const [part] = await importModel("cube.stl", boxStl([1, 1, 1]));
    const workers = [];
    const createWorker = () => {
      const worker = {
        terminated: false,
        terminate: () => (worker.terminated = true),
        postMessage: (message) => (worker.sent = message),
      };
      workers.push(worker);
      return worker;
    };
    const answered = measurePart(part.object, { workerFrom: 1, createWorker });
    workers[0].onmessage({ data: { result: { area: 6, volume: 1 } } });
    await expect(answered).resolves.toEqual({ area: 6, volume: 1 });
    expect(workers[0].sent.meshes[0].positions).toHaveLength(108);
    expect(workers[0].terminated).toBe(true);

    const controller = new AbortController();
    const stopped = measurePart(part.object, {
      workerFrom: 1,
      createWorker,
      signal: controller.signal,
    });
    controller.abort();
    await expect(stopped).rejects.toMatchObject({ name: "AbortError" });
    expect(workers[1].terminated).toBe(true);
  });

  it("leaves the shown geometry's arrays whole when their copies go to the worker", async () => {
    const [part] = await importModel("cube.stl", boxStl([1, 1, 1]));
    const [data] = collectMeshData(part.object);
    expect(data.positions).not.toBe(part.object.geometry.getAttribute("position").array);
  });
});
