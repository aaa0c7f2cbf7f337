// Rhino 3DM files written by rhino3dm (the copy three.js ships) running in Node: two named boxes,
// one coloured by its object's own colour and one by its layer's, on two layers of their own.
import { BOX_QUADS, boxCorners } from "./models.js";

let rhinoPending = null;

// The rhino3dm module, started once.
function rhino3dm() {
  rhinoPending ??= import("three/examples/jsm/libs/rhino3dm/rhino3dm.module.js").then(
    ({ default: start }) => start(),
  );
  return rhinoPending;
}

// The boxes: the red one's colour is its object's, the blue one's its layer's. The blue box
// stands apart from the red along x, so the whole file measures 50 x 20 x 40.
export const RHINO_BLOCKS = Object.freeze([
  { name: "Red block", layer: "Red layer", colour: [220, 30, 30], from: "object", at: [0, 0, 0] },
  { name: "Blue block", layer: "Blue layer", colour: [30, 60, 220], from: "layer", at: [30, 0, 0] },
]);
const BLOCK_SIZE = [20, 20, 40];

function boxMesh(rhino, at) {
  const mesh = new rhino.Mesh();
  for (const [x, y, z] of boxCorners(BLOCK_SIZE, at)) mesh.vertices().add(x, y, z);
  for (const [a, b, c, d] of BOX_QUADS) mesh.faces().addQuadFace(a, b, c, d);
  mesh.normals().computeNormals();
  return mesh;
}

const rgba = ([r, g, b]) => ({ r, g, b, a: 255 });

// The bytes of a 3DM file of the two blocks.
export async function rhinoBlocks() {
  const rhino = await rhino3dm();
  const doc = new rhino.File3dm();
  for (const block of RHINO_BLOCKS) {
    const layer = new rhino.Layer();
    layer.name = block.layer;
    layer.color = block.from === "layer" ? rgba(block.colour) : rgba([128, 128, 128]);
    const layerIndex = doc.layers().add(layer);
    const attributes = new rhino.ObjectAttributes();
    attributes.name = block.name;
    attributes.layerIndex = layerIndex;
    if (block.from === "object") {
      attributes.colorSource = rhino.ObjectColorSource.ColorFromObject;
      attributes.objectColor = rgba(block.colour);
    } else {
      attributes.colorSource = rhino.ObjectColorSource.ColorFromLayer;
    }
    doc.objects().add(boxMesh(rhino, block.at), attributes);
  }
  const bytes = doc.toByteArray();
  doc.delete();
  return new Uint8Array(bytes);
}
