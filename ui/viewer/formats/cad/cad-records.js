// A CAD file (STEP, IGES, BREP) read by OpenCASCADE (occt-import-js) into plain records of parts
// and meshes with typed arrays, which cross from the worker to the page as transfers. Needs no
// three.js, so the worker and the unit tests in Node use it alike.
import { cadUnreadableMessage } from "../../messages.js";

const READERS = {
  step: "ReadStepFile",
  stp: "ReadStepFile",
  iges: "ReadIgesFile",
  igs: "ReadIgesFile",
  brep: "ReadBrepFile",
};

export const CAD_EXTENSIONS = Object.freeze(Object.keys(READERS));

export const isCadExtension = (extension) => Object.hasOwn(READERS, extension);

// Tessellation as a share of the model's mean box side, so that the fineness follows the model's
// size: a thousandth keeps curves smooth on screen at any zoom that frames the model, and the
// angle (about 20 degrees) keeps small round features round too.
export const TESSELLATION = Object.freeze({
  linearUnit: "millimeter",
  linearDeflectionType: "bounding_box_ratio",
  linearDeflection: 0.001,
  angularDeflection: 0.35,
});

// The unit of the coordinates the reader gives: STEP and IGES files are converted to the
// tessellation's millimetres, while a BREP file holds bare numbers.
export const cadUnitOf = (extension) => (extension === "brep" ? null : "mm");

// { parts, transfer }: `parts` lists [{ name, meshes: [{ name, colour, positions, normals, index,
// faces }] }], one for each node of the file's tree that holds meshes; sibling nodes of one name
// (the faces of an IGES file, copies of one product) make one part. A colour is [r, g, b] in 0..1
// or null; `faces` lists the ranges of triangles that carry a colour of their own. `occt` is the
// loaded occt-import-js module; `bytes` a Uint8Array of the file.
export function readCadRecords(occt, extension, bytes, formatName) {
  let result;
  try {
    result = occt[READERS[extension]](bytes, TESSELLATION);
  } catch {
    result = null;
  }
  if (!result?.success || !Array.isArray(result.meshes) || result.meshes.length === 0) {
    throw new Error(cadUnreadableMessage(formatName));
  }
  const transfer = [];
  const meshRecord = (mesh) => {
    const positions = Float32Array.from(mesh.attributes.position.array);
    const normalArray = mesh.attributes.normal?.array;
    const normals =
      normalArray?.length === positions.length ? Float32Array.from(normalArray) : null;
    const index = Uint32Array.from(mesh.index.array);
    transfer.push(positions.buffer, index.buffer);
    if (normals) transfer.push(normals.buffer);
    const colour = colourOf(mesh.color);
    const faces = (mesh.brep_faces ?? [])
      .map((face) => ({ first: face.first, last: face.last, colour: colourOf(face.color) }))
      .filter((face) => face.colour !== null && !sameColour(face.colour, colour));
    return { name: mesh.name ?? "", colour, positions, normals, index, faces };
  };
  const parts = [];
  const visit = (node) => {
    const byName = new Map();
    for (const child of node.children ?? []) {
      if ((child.meshes ?? []).length === 0) continue;
      const name = child.name ?? "";
      if (!byName.has(name)) {
        byName.set(name, { name, meshes: [] });
        parts.push(byName.get(name));
      }
      byName.get(name).meshes.push(...child.meshes.map((i) => meshRecord(result.meshes[i])));
    }
    for (const child of node.children ?? []) visit(child);
  };
  if ((result.root.meshes ?? []).length > 0) {
    parts.push({
      name: result.root.name ?? "",
      meshes: result.root.meshes.map((i) => meshRecord(result.meshes[i])),
    });
  }
  visit(result.root);
  return { parts, transfer };
}

function colourOf(colour) {
  if (!Array.isArray(colour) || colour.length < 3) return null;
  const rgb = colour.slice(0, 3).map(Number);
  return rgb.every((value) => Number.isFinite(value))
    ? rgb.map((value) => Math.min(1, Math.max(0, value)))
    : null;
}

const sameColour = (a, b) => b !== null && a.every((value, i) => Math.abs(value - b[i]) < 1e-6);
