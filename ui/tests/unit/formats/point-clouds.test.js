// Files of points without faces (PLY, OBJ of bare vertices, glTF POINTS) become point sets with
// their colours, counted as points, sized for their number, and measured as having no surface.
import { describe, expect, it } from "vitest";
import { Mesh, MeshStandardMaterial, Points, PointsMaterial } from "three";
import { importModel } from "../../../viewer/formats/import.js";
import { pointSizeFor } from "../../../viewer/formats/point-cloud.js";
import { plyGeometry } from "../../../viewer/formats/ply/ply-geometry.js";
import { simpleObjGeometry } from "../../../viewer/formats/obj/obj-geometry.js";
import { geometryFromRecord, geometryToRecord } from "../../../viewer/workers/geometry-record.js";
import { measurePart } from "../../../viewer/tools/part-measures.js";
import { isPointCloud } from "../../../viewer/choices.js";
import { PLYLoader } from "three/examples/jsm/loaders/PLYLoader.js";
import { asciiPly, binaryPly, pointsGlb, text } from "../../../../testkit/models/models.js";

// Five points spanning 4 x 2 x 1, the first red, the others green.
const CLOUD = [
  [0, 0, 0],
  [4, 0, 0],
  [0, 2, 0],
  [0, 0, 1],
  [1, 1, 1],
];
const COLOURS = CLOUD.map((_, i) => (i === 0 ? [255, 0, 0] : [0, 255, 0]));
const CLOUD_STATS = { vertices: 5, faces: 0, points: 5, boundingBox: { x: 4, y: 2, z: 1 } };
const objCloud = (suffix = "") => text(CLOUD.map((v) => `v ${v.join(" ")}${suffix}`).join("\n"));

const nodesOf = (root, test) => {
  const found = [];
  root.traverse((node) => test(node) && found.push(node));
  return found;
};

// The red, green and blue of point `i` as the view draws it.
const colourOf = (points, i) => {
  const colour = points.geometry.getAttribute("color");
  return [colour.getX(i), colour.getY(i), colour.getZ(i)].map((value) => Math.round(value * 255));
};

describe("a file of points without faces", () => {
  it.each([
    [
      "ASCII PLY with colours",
      "cloud.ply",
      () => asciiPly(CLOUD, null, { vertexColors: COLOURS }),
      true,
    ],
    ["ASCII PLY without colours", "cloud.ply", () => asciiPly(CLOUD, null), false],
    [
      "little-endian PLY with colours",
      "cloud.ply",
      () => binaryPly(CLOUD, null, { vertexColors: COLOURS }),
      true,
    ],
    [
      "big-endian PLY without colours",
      "cloud.ply",
      () => binaryPly(CLOUD, null, { format: "binary_big_endian" }),
      false,
    ],
    ["PLY with an empty face element", "cloud.ply", () => binaryPly(CLOUD, []), false],
    ["OBJ of bare vertices", "cloud.obj", () => objCloud(), false],
    ["OBJ of bare vertices with colours", "cloud.obj", () => objCloud(" 0 1 0"), true],
    ["glTF POINTS with COLOR_0", "cloud.glb", () => pointsGlb(CLOUD, { colors: COLOURS }), true],
    ["glTF POINTS without colours", "cloud.glb", () => pointsGlb(CLOUD), false],
  ])("%s is one point set, counted as points", async (_, name, build, coloured) => {
    const [part] = await importModel(name, build());
    expect(part.stats).toEqual(CLOUD_STATS);
    expect(isPointCloud(part.stats)).toBe(true);
    expect(nodesOf(part.object, (node) => node.isMesh)).toEqual([]);
    const [points, ...more] = nodesOf(part.object, (node) => node.isPoints);
    expect(more).toEqual([]);
    expect(points).toBeInstanceOf(Points);
    expect(points.material).toBeInstanceOf(PointsMaterial);
    expect(points.material.sizeAttenuation).toBe(false);
    expect(points.material.size).toBe(pointSizeFor(5));
    expect(points.material.vertexColors).toBe(coloured);
    expect(points.geometry.hasAttribute("color")).toBe(coloured);
    if (!coloured) return;
    // Vertex colours show as they are, not tinted by the material's colour.
    expect(points.material.color.getHex()).toBe(0xffffff);
    if (!name.endsWith(".obj")) expect(colourOf(points, 0)).toEqual([255, 0, 0]);
    expect(colourOf(points, 4)).toEqual([0, 255, 0]);
  });

  it.each([
    ["PLY", "cloud.ply", () => asciiPly(CLOUD, null)],
    ["OBJ", "cloud.obj", () => objCloud()],
    ["glTF", "cloud.glb", () => pointsGlb(CLOUD)],
  ])("a %s cloud without colours takes the default model colour", async (_, name, build) => {
    const [part] = await importModel(name, build());
    const [points] = nodesOf(part.object, (node) => node.isPoints);
    expect(points.material.color.getHex()).toBe(0xb7c7d8);
  });

  it("keeps the colour of a glTF cloud's own material", async () => {
    const material = { pbrMetallicRoughness: { baseColorFactor: [1, 0, 0, 1] } };
    const [part] = await importModel("cloud.glb", pointsGlb(CLOUD, { material }));
    const [points] = nodesOf(part.object, (node) => node.isPoints);
    expect(points.material.color.getHex()).toBe(0xff0000);
    expect(points.material.size).toBe(pointSizeFor(5));
  });

  it("keeps the faces of a glTF that holds faces and points, and counts both", async () => {
    const [part] = await importModel("mixed.glb", pointsGlb(CLOUD, { triangle: true }));
    expect(part.stats).toEqual({
      vertices: 8,
      faces: 1,
      points: 5,
      boundingBox: { x: 4, y: 3, z: 1 },
    });
    expect(isPointCloud(part.stats)).toBe(false);
    const [mesh] = nodesOf(part.object, (node) => node.isMesh);
    expect(mesh).toBeInstanceOf(Mesh);
    expect(mesh.material).toBeInstanceOf(MeshStandardMaterial);
    expect(nodesOf(part.object, (node) => node.isPoints)).toHaveLength(1);
  });

  it.each([
    [
      "PLY",
      "cloud.ply",
      binaryPly(CLOUD, null, { vertexColors: COLOURS }),
      (buffer) => plyGeometry(buffer, PLYLoader),
    ],
    ["OBJ", "cloud.obj", objCloud(), simpleObjGeometry],
  ])(
    "takes a %s cloud parsed in the worker as the same point set",
    async (_, name, bytes, parse) => {
      const { record } = geometryToRecord(parse(bytes.slice().buffer));
      const offPage = { parse: async () => ({ geometry: geometryFromRecord(record) }) };
      const [part] = await importModel(name, bytes, { offPage });
      expect(part.stats).toEqual(CLOUD_STATS);
      const [points, ...more] = nodesOf(part.object, (node) => node.isPoints);
      expect(more).toEqual([]);
      expect(nodesOf(part.object, (node) => node.isMesh)).toEqual([]);
      expect(points.material.size).toBe(pointSizeFor(5));
      // Points are drawn without light: no normals are worked out for them.
      expect(points.geometry.hasAttribute("normal")).toBe(false);
      if (name.endsWith(".obj")) return;
      expect(points.material.vertexColors).toBe(true);
      expect(colourOf(points, 0)).toEqual([255, 0, 0]);
    },
  );

  it("measures no surface area and no volume", async () => {
    const [part] = await importModel("cloud.ply", asciiPly(CLOUD, null));
    expect(await measurePart(part.object)).toEqual({ area: null, volume: null });
  });

  it("still refuses a PLY cloud that declares more vertices than it holds", async () => {
    const bytes = asciiPly(CLOUD, null);
    const short = bytes.subarray(0, bytes.length - 6);
    await expect(importModel("cloud.ply", short)).rejects.toThrow(/declares 5 vertices/);
  });
});

describe("the size of points", () => {
  it.each([
    [1, 6],
    [1_000, 6],
    [10_000, 4],
    [200_000, 2],
    [5_000_000, 2],
  ])("%i points are drawn %f pixels wide", (count, size) => {
    expect(pointSizeFor(count)).toBeCloseTo(size, 6);
  });

  it("shrinks as the points grow in number, never below 2 or above 6 pixels", () => {
    const sizes = [10, 100, 1e4, 2e4, 5e4, 1e5, 1e7].map(pointSizeFor);
    sizes.slice(1).forEach((size, i) => expect(size).toBeLessThanOrEqual(sizes[i]));
    expect(Math.min(...sizes)).toBe(2);
    expect(Math.max(...sizes)).toBe(6);
    expect(sizes[3]).toBeGreaterThan(sizes[4]);
  });
});

describe("isPointCloud", () => {
  it.each([
    [undefined, false],
    [{ vertices: 8, faces: 12 }, false],
    [{ vertices: 0, faces: 0 }, false],
    [{ vertices: 5, faces: 0, points: 5 }, true],
    [{ vertices: 8, faces: 1, points: 5 }, false],
  ])("%j: %s", (stats, cloud) => {
    expect(isPointCloud(stats)).toBe(cloud);
  });
});
