// Model files that the screen tests build themselves: binary STL boxes and 3MF packages.
import { strToU8, zipSync } from "fflate";

// The eight corners and twelve triangles of a box from the origin to (x, y, z).
function boxMesh(x, y, z, offset = [0, 0, 0]) {
  const [ox, oy, oz] = offset;
  const corners = [];
  for (const cz of [0, z])
    for (const cy of [0, y]) for (const cx of [0, x]) corners.push([ox + cx, oy + cy, oz + cz]);
  const triangles = [
    [0, 2, 1],
    [1, 2, 3],
    [4, 5, 6],
    [5, 7, 6],
    [0, 1, 4],
    [1, 5, 4],
    [2, 6, 3],
    [3, 6, 7],
    [0, 4, 2],
    [2, 4, 6],
    [1, 3, 5],
    [3, 7, 5],
  ];
  return { corners, triangles };
}

// A binary STL of `boxes` copies of one x by y by z box (they overlap, so the size stays x by y
// by z); 12 triangles and 36 vertices per box.
export function stlBoxes(x, y, z, boxes = 1) {
  const triangleCount = 12 * boxes;
  const bytes = new Uint8Array(84 + 50 * triangleCount);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, triangleCount, true);
  let at = 84;
  for (let b = 0; b < boxes; b++) {
    const { corners, triangles } = boxMesh(x, y, z);
    for (const triangle of triangles) {
      at += 12; // the normal stays zero; the parser does not need it
      for (const corner of triangle) {
        for (const value of corners[corner]) {
          view.setFloat32(at, value, true);
          at += 4;
        }
      }
      at += 2;
    }
  }
  return bytes;
}

const CONTENT_TYPES = `<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>`;

const PACKAGE_RELS = `<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>`;

function objectXml(id, { name, size, boxes = 1 }) {
  const vertices = [];
  const triangles = [];
  for (let b = 0; b < boxes; b++) {
    const { corners, triangles: faces } = boxMesh(...size, [b * (size[0] + 1), 0, 0]);
    const base = vertices.length;
    vertices.push(...corners);
    for (const [a, c, d] of faces) triangles.push([base + a, base + c, base + d]);
  }
  const vertexXml = vertices.map(([x, y, z]) => `<vertex x="${x}" y="${y}" z="${z}"/>`).join("");
  const triangleXml = triangles
    .map(([a, b, c]) => `<triangle v1="${a}" v2="${b}" v3="${c}"/>`)
    .join("");
  const nameAttribute = name === undefined ? "" : ` name="${name}"`;
  return `<object id="${id}"${nameAttribute} type="model"><mesh><vertices>${vertexXml}</vertices><triangles>${triangleXml}</triangles></mesh></object>`;
}

// A 3MF package with one build item per object; each object is `boxes` boxes (8 vertices and
// 12 triangles per box) of the given size, named by `name`.
export function threeMfPackage(objects) {
  const resources = objects.map((object, index) => objectXml(index + 1, object)).join("");
  const items = objects.map((_, index) => `<item objectid="${index + 1}"/>`).join("");
  const model = `<?xml version="1.0" encoding="UTF-8"?>
<model unit="millimeter" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>${resources}</resources><build>${items}</build></model>`;
  return zipSync({
    "[Content_Types].xml": strToU8(CONTENT_TYPES),
    "_rels/.rels": strToU8(PACKAGE_RELS),
    "3D/3dmodel.model": strToU8(model),
  });
}

// Bytes that no parser accepts: not a zip, not JSON, not a mesh.
export const brokenBytes = strToU8("this is not a model file");
