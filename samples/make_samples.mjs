// Writes the sample models that ship with the repository: sample.3mf, a package with four named
// parts of a small assembly, and bracket.stl, a binary STL of an angle bracket. The outputs are
// committed; run this by hand after changing a shape:
//
//     node samples/make_samples.mjs [output folder, default samples/]
//
// Every mesh is checked before it is written: closed, every edge shared by exactly two triangles
// that run it in opposite directions, and wound counter-clockwise seen from outside.

import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { binaryStl } from "../testkit/models/models.js";
import { CONTENT_TYPES, CORE_NS, relationships, zipPackage } from "../testkit/models/threemf.js";

const outDir = process.argv[2] ?? dirname(fileURLToPath(import.meta.url));

// A mesh is { vertices: [[x, y, z]], triangles: [[a, b, c]] } with Z up, in millimetres.

function emptyMesh() {
  return { vertices: [], triangles: [] };
}

function addVertex(mesh, x, y, z) {
  mesh.vertices.push([x, y, z]);
  return mesh.vertices.length - 1;
}

function signedArea(polygon) {
  let area = 0;
  for (let i = 0; i < polygon.length; i++) {
    const [x0, y0] = polygon[i];
    const [x1, y1] = polygon[(i + 1) % polygon.length];
    area += x0 * y1 - x1 * y0;
  }
  return area / 2;
}

function pointInTriangle([px, py], [ax, ay], [bx, by], [cx, cy]) {
  const d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by);
  const d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy);
  const d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay);
  const negative = d1 < 0 || d2 < 0 || d3 < 0;
  const positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

// Ear clipping of a simple counter-clockwise polygon; returns index triples, counter-clockwise.
function triangulate(polygon) {
  const left = polygon.map((_, i) => i);
  const triangles = [];
  while (left.length > 3) {
    let clipped = false;
    for (let i = 0; i < left.length; i++) {
      const [ia, ib, ic] = [
        left[(i + left.length - 1) % left.length],
        left[i],
        left[(i + 1) % left.length],
      ];
      const [a, b, c] = [polygon[ia], polygon[ib], polygon[ic]];
      if (signedArea([a, b, c]) <= 0) continue;
      const blocked = left.some(
        (j) => j !== ia && j !== ib && j !== ic && pointInTriangle(polygon[j], a, b, c),
      );
      if (blocked) continue;
      triangles.push([ia, ib, ic]);
      left.splice(i, 1);
      clipped = true;
      break;
    }
    if (!clipped) throw new Error("polygon cannot be triangulated");
  }
  triangles.push([left[0], left[1], left[2]]);
  return triangles;
}

// A prism: the counter-clockwise outline in the XY plane, from z0 up to z1.
function extrude(outline, z0, z1) {
  if (signedArea(outline) <= 0) throw new Error("outline must run counter-clockwise");
  const mesh = emptyMesh();
  const bottom = outline.map(([x, y]) => addVertex(mesh, x, y, z0));
  const top = outline.map(([x, y]) => addVertex(mesh, x, y, z1));
  for (const [a, b, c] of triangulate(outline)) {
    mesh.triangles.push([top[a], top[b], top[c]]);
    mesh.triangles.push([bottom[a], bottom[c], bottom[b]]);
  }
  const n = outline.length;
  for (let i = 0; i < n; i++) {
    const j = (i + 1) % n;
    mesh.triangles.push([bottom[i], bottom[j], top[j]], [bottom[i], top[j], top[i]]);
  }
  return mesh;
}

// A ring prism between an outer and an inner outline with the same number of points, both
// counter-clockwise and matched point by point (a gear with its bore).
function extrudeRing(outer, inner, z0, z1) {
  const mesh = emptyMesh();
  const ob = outer.map(([x, y]) => addVertex(mesh, x, y, z0));
  const ot = outer.map(([x, y]) => addVertex(mesh, x, y, z1));
  const ib = inner.map(([x, y]) => addVertex(mesh, x, y, z0));
  const it = inner.map(([x, y]) => addVertex(mesh, x, y, z1));
  const n = outer.length;
  for (let i = 0; i < n; i++) {
    const j = (i + 1) % n;
    mesh.triangles.push([ob[i], ob[j], ot[j]], [ob[i], ot[j], ot[i]]); // outer wall
    mesh.triangles.push([ib[j], ib[i], it[i]], [ib[j], it[i], it[j]]); // bore, facing inwards
    mesh.triangles.push([it[i], ot[i], ot[j]], [it[i], ot[j], it[j]]); // top face
    mesh.triangles.push([ib[i], ob[j], ob[i]], [ib[i], ib[j], ob[j]]); // bottom face
  }
  return mesh;
}

function circle(radius, segments, phase = 0) {
  return Array.from({ length: segments }, (_, i) => {
    const angle = phase + (2 * Math.PI * i) / segments;
    return [radius * Math.cos(angle), radius * Math.sin(angle)];
  });
}

// A surface of revolution about Z from a profile of [radius, z] points running upwards; a
// profile point with radius 0 becomes a single pole vertex.
function revolve(profile, segments) {
  const mesh = emptyMesh();
  const rings = profile.map(([r, z]) =>
    r === 0
      ? [addVertex(mesh, 0, 0, z)]
      : circle(r, segments).map(([x, y]) => addVertex(mesh, x, y, z)),
  );
  for (let k = 0; k + 1 < rings.length; k++) {
    const [lower, upper] = [rings[k], rings[k + 1]];
    for (let i = 0; i < segments; i++) {
      const j = (i + 1) % segments;
      if (lower.length === 1) mesh.triangles.push([lower[0], upper[j], upper[i]]);
      else if (upper.length === 1) mesh.triangles.push([lower[i], lower[j], upper[0]]);
      else mesh.triangles.push([lower[i], lower[j], upper[j]], [lower[i], upper[j], upper[i]]);
    }
  }
  return mesh;
}

function roundedRectangle(width, depth, radius, cornerSegments) {
  const points = [];
  const corners = [
    [width / 2 - radius, depth / 2 - radius, 0],
    [-width / 2 + radius, depth / 2 - radius, Math.PI / 2],
    [-width / 2 + radius, -depth / 2 + radius, Math.PI],
    [width / 2 - radius, -depth / 2 + radius, (3 * Math.PI) / 2],
  ];
  for (const [cx, cy, start] of corners) {
    for (let i = 0; i <= cornerSegments; i++) {
      const angle = start + (Math.PI / 2) * (i / cornerSegments);
      points.push([cx + radius * Math.cos(angle), cy + radius * Math.sin(angle)]);
    }
  }
  return points;
}

function gearOutline(teeth, rootRadius, tipRadius) {
  // Four points per tooth: up the flank, across the tip, down the flank, across the root.
  const points = [];
  const pitch = (2 * Math.PI) / teeth;
  for (let t = 0; t < teeth; t++) {
    const a = t * pitch;
    points.push([rootRadius, a], [tipRadius, a + pitch * 0.15]);
    points.push([tipRadius, a + pitch * 0.45], [rootRadius, a + pitch * 0.6]);
  }
  return points.map(([r, a]) => [r * Math.cos(a), r * Math.sin(a)]);
}

function boreFor(outline, radius) {
  return outline.map(([x, y]) => {
    const a = Math.atan2(y, x);
    return [radius * Math.cos(a), radius * Math.sin(a)];
  });
}

// Closed, consistently wound and facing outwards, or an error naming the mesh.
function checkMesh(name, mesh) {
  const edges = new Map();
  for (const [a, b, c] of mesh.triangles) {
    for (const [u, v] of [
      [a, b],
      [b, c],
      [c, a],
    ]) {
      const key = `${u},${v}`;
      if (edges.has(key)) throw new Error(`${name}: edge ${key} used twice in one direction`);
      edges.set(key, true);
    }
  }
  for (const key of edges.keys()) {
    const [u, v] = key.split(",");
    if (!edges.has(`${v},${u}`)) throw new Error(`${name}: edge ${key} is open`);
  }
  let volume = 0;
  for (const [a, b, c] of mesh.triangles) {
    const [p, q, r] = [mesh.vertices[a], mesh.vertices[b], mesh.vertices[c]];
    volume +=
      (p[0] * (q[1] * r[2] - q[2] * r[1]) -
        p[1] * (q[0] * r[2] - q[2] * r[0]) +
        p[2] * (q[0] * r[1] - q[1] * r[0])) /
      6;
  }
  if (volume <= 0) throw new Error(`${name}: faces point inwards`);
  return mesh;
}

const number = (v) => String(Math.round(v * 1000) / 1000 + 0);

function meshXml(mesh) {
  const vertices = mesh.vertices
    .map(([x, y, z]) => `<vertex x="${number(x)}" y="${number(y)}" z="${number(z)}"/>`)
    .join("");
  const triangles = mesh.triangles
    .map(([a, b, c]) => `<triangle v1="${a}" v2="${b}" v3="${c}"/>`)
    .join("");
  return `<mesh><vertices>${vertices}</vertices><triangles>${triangles}</triangles></mesh>`;
}

function threeMf(parts) {
  const materials = parts
    .map((p) => `<base name="${p.name}" displaycolor="${p.colour}"/>`)
    .join("");
  const objects = parts
    .map(
      (p, i) =>
        `<object id="${i + 2}" name="${p.name}" type="model" pid="1" pindex="${i}">\n` +
        `${meshXml(p.mesh)}\n</object>`,
    )
    .join("\n");
  const items = parts
    .map((p, i) => `<item objectid="${i + 2}" transform="1 0 0 0 1 0 0 0 1 ${p.place}"/>`)
    .join("");
  const model =
    `<?xml version="1.0" encoding="UTF-8"?>\n` +
    `<model unit="millimeter" xml:lang="en-US" ` +
    `xmlns="${CORE_NS}">\n` +
    `<metadata name="Title">VORN sample assembly</metadata>\n` +
    `<resources>\n<basematerials id="1">${materials}</basematerials>\n${objects}\n</resources>\n` +
    `<build>${items}</build>\n</model>\n`;
  // A fixed date keeps the package identical from run to run.
  return zipPackage(
    [
      ["[Content_Types].xml", CONTENT_TYPES],
      ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
      ["3D/3dmodel.model", model],
    ],
    { level: 9, mtime: new Date("2026-01-01T00:00:00Z") },
  );
}

// A binary STL of the mesh, each facet with its unit normal.
function meshStl(mesh, header) {
  const triangles = mesh.triangles.map((triangle) => triangle.map((i) => mesh.vertices[i]));
  return binaryStl(triangles, { header: header.padEnd(80, " "), normal: unitNormal });
}

function unitNormal([p, q, r]) {
  const u = [q[0] - p[0], q[1] - p[1], q[2] - p[2]];
  const v = [r[0] - p[0], r[1] - p[1], r[2] - p[2]];
  const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const length = Math.hypot(...n) || 1;
  return n.map((c) => c / length);
}

function bracket() {
  // An angle bracket: an L profile in XZ, 30 mm wide in Y; extruded in the XY plane first and
  // then turned so that the L stands upright.
  const profile = [
    [0, 0],
    [40, 0],
    [40, 4],
    [8, 4],
    [4, 8],
    [4, 36],
    [0, 36],
  ];
  const mesh = extrude(profile, 0, 30);
  mesh.vertices = mesh.vertices.map(([x, y, z]) => [x, z, y]);
  mesh.triangles = mesh.triangles.map(([a, b, c]) => [a, c, b]); // the swap mirrors: rewind
  return mesh;
}

const gear = gearOutline(16, 17, 21);
const parts = [
  {
    name: "Base plate",
    colour: "#8C96A0",
    mesh: extrude(roundedRectangle(90, 60, 6, 4), 0, 5),
    place: "0 0 0",
  },
  {
    name: "Gear",
    colour: "#5AA8B2",
    mesh: extrudeRing(gear, boreFor(gear, 4.2), 0, 8),
    place: "-15 0 5",
  },
  {
    name: "Shaft",
    colour: "#B7C7D8",
    mesh: revolve(
      [
        [0, 0],
        [4, 0],
        [4, 38],
        [3.4, 40],
        [0, 40],
      ],
      24,
    ),
    place: "-15 0 5",
  },
  {
    name: "Cap",
    colour: "#D98C4A",
    mesh: revolve(
      [
        [0, 0],
        [9, 0],
        [9, 3],
        ...Array.from({ length: 6 }, (_, i) => {
          const angle = ((i + 1) / 7) * (Math.PI / 2);
          return [9 * Math.cos(angle), 3 + 7 * Math.sin(angle)];
        }),
        [0, 10],
      ],
      32,
    ),
    place: "25 10 5",
  },
];
for (const part of parts) checkMesh(part.name, part.mesh);

const outputs = {
  "sample.3mf": threeMf(parts),
  "bracket.stl": meshStl(checkMesh("bracket", bracket()), "VORN sample: angle bracket"),
};
for (const [name, bytes] of Object.entries(outputs)) {
  writeFileSync(join(outDir, name), bytes);
  console.log(`${join(outDir, name)}: ${bytes.length} bytes`);
}
