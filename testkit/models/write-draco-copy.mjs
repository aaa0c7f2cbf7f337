// Writes a Draco-compressed copy of a plain GLB's first primitive (float positions, uint32
// indices, as the benchmark's sheets are written), for the open benchmark's compressed row:
//
//     node testkit/models/write-draco-copy.mjs <plain.glb> <draco.glb>
import { readFileSync, writeFileSync } from "node:fs";
import { dracoGlb } from "./shipped-gltf.js";

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error("usage: write-draco-copy.mjs <plain.glb> <draco.glb>");
  process.exit(2);
}
const bytes = readFileSync(input);
const jsonLength = bytes.readUInt32LE(12);
const json = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString("utf8"));
const binStart = 20 + jsonLength + 8;

// A typed array over an accessor's bytes, copied so that it starts aligned.
function accessorArray(index, Type, components) {
  const accessor = json.accessors[index];
  const view = json.bufferViews[accessor.bufferView];
  const start = binStart + (view.byteOffset ?? 0) + (accessor.byteOffset ?? 0);
  const length = accessor.count * components * Type.BYTES_PER_ELEMENT;
  return new Type(bytes.buffer.slice(bytes.byteOffset + start, bytes.byteOffset + start + length));
}

const primitive = json.meshes[0].primitives[0];
const positions = accessorArray(primitive.attributes.POSITION, Float32Array, 3);
const indices = accessorArray(primitive.indices, Uint32Array, 1);
writeFileSync(output, await dracoGlb({ positions, indices }));
