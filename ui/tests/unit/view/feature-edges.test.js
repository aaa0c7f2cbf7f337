// The edges the display modes draw, on small solids whose edges are known.
import { describe, expect, it } from "vitest";
import { BufferAttribute, BufferGeometry, Mesh, MeshStandardMaterial, Group } from "three";
import { buildEdgeGeometry, edgeIndexPairs } from "../../../viewer/scene/feature-edges.js";
import { applyDisplayMode, createLineStore } from "../../../viewer/scene/display-modes.js";
import { boxTriangles } from "../../../../testkit/models/models.js";

// A triangle soup, as an STL gives it: three corners per triangle, none shared.
function soup(triangles) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(new Float32Array(triangles.flat(2)), 3));
  return geometry;
}

// The same solid with shared corners and an index, as glTF and 3MF give it.
function indexed(triangles) {
  const corners = [];
  const index = [];
  for (const corner of triangles.flat()) {
    const key = corner.join(",");
    let at = corners.findIndex((c) => c.join(",") === key);
    if (at < 0) at = corners.push(corner) - 1;
    index.push(at);
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(new Float32Array(corners.flat()), 3));
  geometry.setIndex(index);
  return geometry;
}

const cube = boxTriangles([1, 1, 1]);
const openBox = cube.filter((triangle) => !triangle.every((corner) => corner[2] === 1));
const square = [
  [
    [0, 0, 0],
    [1, 0, 0],
    [1, 1, 0],
  ],
  [
    [0, 0, 0],
    [1, 1, 0],
    [0, 1, 0],
  ],
];
// Two squares folded along x = 1 by `degrees`.
const folded = (degrees) => {
  const r = (degrees * Math.PI) / 180;
  const far = [1 + Math.cos(r), 0, Math.sin(r)];
  const farTop = [1 + Math.cos(r), 1, Math.sin(r)];
  return [...square, [[1, 0, 0], far, farTop], [[1, 0, 0], farTop, [1, 1, 0]]];
};
const octahedron = (() => {
  const p = [
    [1, 0, 0],
    [-1, 0, 0],
    [0, 1, 0],
    [0, -1, 0],
    [0, 0, 1],
    [0, 0, -1],
  ];
  const faces = [
    [0, 2, 4],
    [2, 1, 4],
    [1, 3, 4],
    [3, 0, 4],
    [2, 0, 5],
    [1, 2, 5],
    [3, 1, 5],
    [0, 3, 5],
  ];
  return faces.map((face) => face.map((i) => p[i]));
})();

// A flat disc of `count` triangles around its centre: its centre's sides fill one long bucket.
const fan = (count) =>
  Array.from({ length: count }, (_, i) => {
    const at = (k) => [Math.cos((k * 2 * Math.PI) / count), Math.sin((k * 2 * Math.PI) / count), 0];
    return [[0, 0, 0], at(i), at((i + 1) % count)];
  });
// Three flaps on one hinge: the first two (flat, folded by 0°) decide, the third is left out.
const flaps = [
  ...square,
  [
    [1, 0, 0],
    [1, 1, 0],
    [1, 0.5, 1],
  ],
];

// Each drawn edge as its two end points, sorted, so soups and indexed meshes compare.
function drawnEdges(geometry, options) {
  const position = geometry.getAttribute("position");
  const pairs = edgeIndexPairs(geometry, options);
  const point = (i) => [position.getX(i), position.getY(i), position.getZ(i)].join(",");
  const edges = [];
  for (let i = 0; i < pairs.length; i += 2)
    edges.push([point(pairs[i]), point(pairs[i + 1])].sort().join(" "));
  return edges.sort();
}

describe("feature edges", () => {
  it.each([
    ["a unit cube", cube, 12, 18],
    ["an open box", openBox, 12, 17],
    ["a flat square", square, 4, 5],
    ["an octahedron", octahedron, 12, 12],
    ["two squares folded by 20°", folded(20), 6, 9],
    ["two squares folded by 45°", folded(45), 7, 9],
    ["a flat fan of 40 triangles", fan(40), 40, 80],
    ["three flaps on one hinge", flaps, 6, 7],
  ])("%s: %i feature edges at 30°, %i edges in all", (_, triangles, features, all) => {
    for (const geometry of [soup(triangles), indexed(triangles)]) {
      const edges = drawnEdges(geometry);
      expect(edges).toHaveLength(features);
      expect(new Set(edges).size).toBe(features);
      // The wireframe draws each side of each triangle: shared sides twice, every edge at least once.
      const wire = drawnEdges(geometry, { everyEdge: true });
      expect(wire).toHaveLength(triangles.length * 3);
      expect(new Set(wire).size).toBe(all);
    }
  });

  it("a soup and its indexed twin give the same edges", () => {
    expect(drawnEdges(soup(openBox))).toEqual(drawnEdges(indexed(openBox)));
  });

  it("the crease angle decides which folds are drawn", () => {
    expect(drawnEdges(soup(folded(20)), { creaseAngle: 10 })).toHaveLength(7);
    expect(drawnEdges(soup(folded(45)), { creaseAngle: 60 })).toHaveLength(6);
  });

  it("corners at 0 and -0 are one corner", () => {
    const flipped = square.map((triangle) => triangle.map(([x, y, z]) => [x === 0 ? -0 : x, y, z]));
    expect(drawnEdges(soup([square[0], flipped[1]]))).toHaveLength(4);
  });

  it("a triangle without area makes no crease, and an empty mesh no line", () => {
    const sliver = [
      [0, 0, 0],
      [1, 1, 0],
      [1, 1, 0],
    ];
    expect(drawnEdges(soup([...square, sliver]))).toHaveLength(4);
    expect(drawnEdges(new BufferGeometry())).toEqual([]);
  });

  it("the line geometry shares the mesh's positions", () => {
    const geometry = soup(cube);
    const lines = buildEdgeGeometry(geometry);
    expect(lines.getAttribute("position")).toBe(geometry.getAttribute("position"));
    expect(lines.index.count).toBe(24);
    expect(lines.boundingSphere.radius).toBeCloseTo(Math.sqrt(3) / 2, 6);
  });
});

describe("display modes", () => {
  const part = () => {
    const object = new Group();
    const geometry = soup(cube);
    object.add(
      new Mesh(geometry, new MeshStandardMaterial()),
      new Mesh(geometry, new MeshStandardMaterial()),
    );
    return object;
  };
  const lineSets = (object, kind) =>
    object.children.flatMap((mesh) =>
      mesh.children.filter((c) => c.userData.lineKind === kind && c.visible),
    );

  it("shows, hides and builds each geometry's lines once", () => {
    const store = createLineStore();
    const object = part();
    expect(applyDisplayMode(object, "edges", store)).toBe(0);
    const edges = lineSets(object, "edges");
    expect(edges).toHaveLength(2);
    expect(edges[0].geometry).toBe(edges[1].geometry);
    expect(
      object.children.every((mesh) => mesh.material.polygonOffset && mesh.material.visible),
    ).toBe(true);

    applyDisplayMode(object, "wireframe", store);
    expect(lineSets(object, "edges")).toHaveLength(0);
    expect(lineSets(object, "wireframe")).toHaveLength(2);
    expect(object.children.some((mesh) => mesh.material.visible)).toBe(false);

    applyDisplayMode(object, "edges", store);
    expect(lineSets(object, "edges")[0].geometry).toBe(edges[0].geometry);

    applyDisplayMode(object, "shaded", store);
    expect(lineSets(object, "edges")).toHaveLength(0);
    expect(lineSets(object, "wireframe")).toHaveLength(0);
    expect(
      object.children.every((mesh) => mesh.material.visible && !mesh.material.polygonOffset),
    ).toBe(true);
  });

  it("leaves lines not yet built for later when asked, and says how many wait", () => {
    const store = createLineStore();
    const object = part();
    expect(applyDisplayMode(object, "edges", store, { build: false })).toBe(2);
    expect(lineSets(object, "edges")).toHaveLength(0);
    expect(() => applyDisplayMode(object, "hidden", store)).toThrow("Unknown display mode");
  });

  it("lines never answer a ray", async () => {
    const { Raycaster, Vector3 } = await import("three");
    const object = part();
    applyDisplayMode(object, "wireframe", createLineStore());
    object.updateMatrixWorld(true);
    const ray = new Raycaster(new Vector3(0.5, 0.5, 5), new Vector3(0, 0, -1));
    const hits = ray.intersectObject(object, true);
    expect(hits.length).toBeGreaterThan(0);
    expect(hits.every((hit) => hit.object.isMesh)).toBe(true);
  });
});
