// Page side of the import benchmark: generates large model files in memory and imports them.
import { disposeParts, importModel } from "../ui/viewer/formats/import.js";
import {
  CONTENT_TYPES,
  CORE_NS,
  PRODUCTION_NS,
  relationships,
  zipPackage,
} from "../testkit/models/threemf.js";

const encoder = new TextEncoder();

// A square grid of n by n vertices on a gently curved surface.
function gridPoint(n, i, j) {
  const x = i / n;
  const y = j / n;
  return [x * 100, y * 100, Math.sin(x * 7) * Math.cos(y * 5) * 10];
}

function binaryStl(triangleCount) {
  const bytes = new Uint8Array(84 + 50 * triangleCount);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, triangleCount, true);
  const n = Math.ceil(Math.sqrt(triangleCount / 2)) + 1;
  let t = 0;
  for (let i = 0; i < n - 1 && t < triangleCount; i++) {
    for (let j = 0; j < n - 1 && t < triangleCount; j++) {
      const quad = [
        gridPoint(n, i, j),
        gridPoint(n, i + 1, j),
        gridPoint(n, i + 1, j + 1),
        gridPoint(n, i, j + 1),
      ];
      for (const [a, b, c] of [
        [0, 1, 2],
        [0, 2, 3],
      ]) {
        if (t === triangleCount) break;
        const base = 84 + 50 * t + 12;
        [quad[a], quad[b], quad[c]]
          .flat()
          .forEach((v, k) => view.setFloat32(base + 4 * k, v, true));
        t++;
      }
    }
  }
  return bytes;
}

// Grid size whose file reaches roughly `targetBytes` at `bytesPerVertex`.
const gridFor = (targetBytes, bytesPerVertex) =>
  Math.round(Math.sqrt(targetBytes / bytesPerVertex));

function objText(targetBytes) {
  const n = gridFor(targetBytes, 72);
  const lines = [];
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++)
      lines.push(
        `v ${gridPoint(n, i, j)
          .map((v) => v.toFixed(5))
          .join(" ")}`,
      );
  }
  for (let i = 0; i < n - 1; i++) {
    for (let j = 0; j < n - 1; j++) {
      const a = i * n + j + 1;
      lines.push(`f ${a} ${a + n} ${a + n + 1}`, `f ${a} ${a + n + 1} ${a + 1}`);
    }
  }
  return encoder.encode(lines.join("\n") + "\n");
}

function binaryPly(targetBytes) {
  const n = gridFor(targetBytes, 38);
  const faces = 2 * (n - 1) * (n - 1);
  const header = encoder.encode(
    "ply\nformat binary_little_endian 1.0\n" +
      `element vertex ${n * n}\nproperty float x\nproperty float y\nproperty float z\n` +
      `element face ${faces}\nproperty list uchar int vertex_indices\nend_header\n`,
  );
  const bytes = new Uint8Array(header.length + 12 * n * n + 13 * faces);
  bytes.set(header);
  const view = new DataView(bytes.buffer);
  let at = header.length;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      for (const v of gridPoint(n, i, j)) {
        view.setFloat32(at, v, true);
        at += 4;
      }
    }
  }
  for (let i = 0; i < n - 1; i++) {
    for (let j = 0; j < n - 1; j++) {
      const a = i * n + j;
      for (const face of [
        [a, a + n, a + n + 1],
        [a, a + n + 1, a + 1],
      ]) {
        view.setUint8(at++, 3);
        for (const index of face) {
          view.setInt32(at, index, true);
          at += 4;
        }
      }
    }
  }
  return bytes;
}

function meshXml(n, offset) {
  const vertices = [];
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      const [x, y, z] = gridPoint(n, i, j);
      vertices.push(
        `<vertex x="${(x + offset).toFixed(4)}" y="${y.toFixed(4)}" z="${z.toFixed(4)}"/>`,
      );
    }
  }
  const triangles = [];
  for (let i = 0; i < n - 1; i++) {
    for (let j = 0; j < n - 1; j++) {
      const a = i * n + j;
      triangles.push(`<triangle v1="${a}" v2="${a + n}" v3="${a + n + 1}"/>`);
      triangles.push(`<triangle v1="${a}" v2="${a + n + 1}" v3="${a + 1}"/>`);
    }
  }
  return `<mesh><vertices>${vertices.join("")}</vertices><triangles>${triangles.join("")}</triangles></mesh>`;
}

const MODEL_NS = `xmlns="${CORE_NS}" xmlns:p="${PRODUCTION_NS}"`;

// 200 objects of an n by n grid each; with `production` the meshes sit in a second model part
// that the root part reaches through components.
function threeMf(objectCount, n, production) {
  const meshes = Array.from(
    { length: objectCount },
    (_, k) =>
      `<object id="${k + 1}" type="model" name="Part ${k + 1}">${meshXml(n, k * 110)}</object>`,
  );
  const items = Array.from({ length: objectCount }, (_, k) => `<item objectid="${k + 1}"/>`).join(
    "",
  );
  const files = [
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
  ];
  if (production) {
    const wrappers = Array.from(
      { length: objectCount },
      (_, k) =>
        `<object id="${k + 1}" type="model"><components><component p:path="/3D/Objects/parts.model" objectid="${k + 1}"/></components></object>`,
    );
    files.push(
      [
        "3D/3dmodel.model",
        `<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" ${MODEL_NS} requiredextensions="p"><resources>${wrappers.join("")}</resources><build>${items}</build></model>`,
      ],
      [
        "3D/Objects/parts.model",
        `<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" ${MODEL_NS}><resources>${meshes.join("")}</resources><build/></model>`,
      ],
      ["3D/_rels/3dmodel.model.rels", relationships([{ target: "/3D/Objects/parts.model" }])],
    );
  } else {
    files.push([
      "3D/3dmodel.model",
      `<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" ${MODEL_NS}><resources>${meshes.join("")}</resources><build>${items}</build></model>`,
    ]);
  }
  return zipPackage(files);
}

// The 200 objects of threeMf as a PrusaSlicer project: every triangle painted half in each of
// two filaments, so the import splits all of them; set beside "3mf-200", the same geometry
// unpainted.
function paintedThreeMf(objectCount, n) {
  const meshes = Array.from(
    { length: objectCount },
    (_, k) =>
      `<object id="${k + 1}" type="model" name="Part ${k + 1}">` +
      meshXml(n, k * 110).replace(
        /(<triangle [^>]*?)\/>/g,
        '$1 slic3rpe:mmu_segmentation="841"/>',
      ) +
      "</object>",
  );
  const items = Array.from({ length: objectCount }, (_, k) => `<item objectid="${k + 1}"/>`);
  const volumes = Array.from(
    { length: objectCount },
    (_, k) =>
      `<object id="${k + 1}"><metadata type="object" key="extruder" value="1"/>` +
      `<volume firstid="0" lastid="${2 * n * n - 1}"/></object>`,
  );
  return zipPackage([
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    [
      "3D/3dmodel.model",
      `<?xml version="1.0" encoding="UTF-8"?><model unit="millimeter" ${MODEL_NS} xmlns:slic3rpe="http://schemas.slic3r.org/3mf/2017/06"><resources>${meshes.join("")}</resources><build>${items.join("")}</build></model>`,
    ],
    ["Metadata/Slic3r_PE.config", "; filament_colour = #1E50FF;#FF2A1E\n"],
    [
      "Metadata/Slic3r_PE_model.config",
      `<?xml version="1.0"?><config>${volumes.join("")}</config>`,
    ],
  ]);
}

const GENERATORS = {
  "stl-100mb": () => ["big.stl", binaryStl(2_000_000)],
  "obj-50mb": () => ["big.obj", objText(50e6)],
  "ply-50mb": () => ["big.ply", binaryPly(50e6)],
  "3mf-200": () => ["many.3mf", threeMf(200, 30, false)],
  "3mf-200-production": () => ["production.3mf", threeMf(200, 30, true)],
  "3mf-200-painted": () => ["painted.3mf", paintedThreeMf(200, 30)],
};

const heap = () => performance.memory?.usedJSHeapSize ?? NaN;

let file = null;

window.benchGenerate = (kind) => {
  const [name, bytes] = GENERATORS[kind]();
  file = { name, bytes };
  return { name, size: bytes.length };
};

// Loads the parser module of a kind with a tiny file, so that timings measure parsing alone.
window.benchWarmUp = async (name) => {
  const tiny = {
    stl: binaryStl(2),
    obj: objText(100),
    ply: binaryPly(100),
    "3mf": threeMf(2, 3, true),
  }[name.split(".").pop()];
  disposeParts(await importModel(name, tiny));
};

window.benchImport = async () => {
  // Start from a collected heap, so that garbage of earlier files does not count.
  window.gc?.();
  const heapBefore = heap();
  const start = performance.now();
  const parts = await importModel(file.name, file.bytes);
  const milliseconds = performance.now() - start;
  const heapAfter = heap();
  const summary = {
    milliseconds,
    heapBefore,
    heapAfter,
    parts: parts.length,
    vertices: parts.reduce((sum, part) => sum + part.stats.vertices, 0),
    faces: parts.reduce((sum, part) => sum + part.stats.faces, 0),
  };
  disposeParts(parts);
  file = null;
  return summary;
};
