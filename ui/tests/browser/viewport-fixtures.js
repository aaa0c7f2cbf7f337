// Small model files that the viewport tests build themselves: a binary STL box and a 3MF package
// with one build item per box.
import { strToU8, zipSync } from "fflate";

// The twelve triangles of an axis-aligned box from `min` to `max`, outward facing.
export function boxTriangles(min, max) {
  const [x0, y0, z0] = min;
  const [x1, y1, z1] = max;
  const v = [
    [x0, y0, z0],
    [x1, y0, z0],
    [x1, y1, z0],
    [x0, y1, z0],
    [x0, y0, z1],
    [x1, y0, z1],
    [x1, y1, z1],
    [x0, y1, z1],
  ];
  const faces = [
    [0, 2, 1],
    [0, 3, 2],
    [4, 5, 6],
    [4, 6, 7],
    [0, 1, 5],
    [0, 5, 4],
    [3, 7, 6],
    [3, 6, 2],
    [0, 4, 7],
    [0, 7, 3],
    [1, 2, 6],
    [1, 6, 5],
  ];
  return { vertices: v, faces };
}

// A binary STL of the given triangles ([[x, y, z] x 3] each); normals are left at zero.
export function binaryStl(triangles) {
  const bytes = new Uint8Array(84 + triangles.length * 50);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, triangles.length, true);
  triangles.forEach((corners, t) => {
    const offset = 84 + t * 50 + 12;
    corners.forEach((corner, c) =>
      corner.forEach((value, i) => view.setFloat32(offset + c * 12 + i * 4, value, true)),
    );
  });
  return bytes;
}

export function boxStl(min, max) {
  const { vertices, faces } = boxTriangles(min, max);
  return binaryStl(faces.map((face) => face.map((index) => vertices[index])));
}

// A 3MF package whose build places each box once, in order; `boxes` are {name, min, max}.
export function boxesThreeMf(boxes) {
  const objects = boxes.map(({ name, min, max }, i) => {
    const { vertices, faces } = boxTriangles(min, max);
    const vertexXml = vertices.map(([x, y, z]) => `<vertex x="${x}" y="${y}" z="${z}"/>`);
    const faceXml = faces.map(([a, b, c]) => `<triangle v1="${a}" v2="${b}" v3="${c}"/>`);
    const nameAttribute = name === undefined ? "" : ` name="${name}"`;
    return (
      `<object id="${i + 1}" type="model"${nameAttribute}><mesh>` +
      `<vertices>${vertexXml.join("")}</vertices><triangles>${faceXml.join("")}</triangles>` +
      `</mesh></object>`
    );
  });
  const items = boxes.map((_, i) => `<item objectid="${i + 1}"/>`);
  const model =
    `<?xml version="1.0" encoding="UTF-8"?>` +
    `<model unit="millimeter" xml:lang="en-US" ` +
    `xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">` +
    `<resources>${objects.join("")}</resources><build>${items.join("")}</build></model>`;
  const contentTypes =
    `<?xml version="1.0" encoding="UTF-8"?>` +
    `<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    `<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>` +
    `<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>` +
    `</Types>`;
  const relationships =
    `<?xml version="1.0" encoding="UTF-8"?>` +
    `<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">` +
    `<Relationship Target="/3D/3dmodel.model" Id="rel0" ` +
    `Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>` +
    `</Relationships>`;
  return zipSync({
    "[Content_Types].xml": strToU8(contentTypes),
    "_rels/.rels": strToU8(relationships),
    "3D/3dmodel.model": strToU8(model),
  });
}

export function toBase64(bytes) {
  return Buffer.from(bytes).toString("base64");
}
