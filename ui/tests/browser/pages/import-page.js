// Puts the import and small glTF builders within reach of page.evaluate in the browser tests.
import { disposeParts, importModel } from "../../../viewer/formats/import.js";
import { glb, gltfText, triangleGltf } from "../../../../testkit/models/models.js";
import { pngBytes, texturedThreeMf } from "../../../../testkit/models/textured-threemf.js";
import { createOffPageParser } from "../../../viewer/workers/off-page-parse.js";
import { offPageUnpacker } from "../../../viewer/formats/threemf.js";
import { readThreeMf } from "../../../viewer/formats/threemf/package-reader.js";
import { readWithThreeParser, threeMfOutcome } from "../../shared/threemf-differential.js";
import { threeMfCatalogue } from "../../../../testkit/models/threemf-catalogue.js";

const base64 = (bytes) => btoa(String.fromCharCode(...bytes));

// A triangle with texture coordinates and a textured material. The image is kept in the binary
// chunk ("bufferView"), as a data: URI ("data") or beside the file ("relative").
async function texturedTriangle(imageIn, { bufferUri } = {}) {
  const { json, bin } = triangleGltf();
  const png = await pngBytes();
  const uvs = new Uint8Array(new Float32Array([0, 0, 1, 0, 0, 1]).buffer);
  const parts = [bin, uvs];
  if (imageIn === "bufferView") parts.push(png);
  const joined = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  json.bufferViews = parts.map((part) => {
    joined.set(part, offset);
    const view = { buffer: 0, byteOffset: offset, byteLength: part.length };
    offset += part.length;
    return view;
  });
  json.buffers = [{ byteLength: joined.length }];
  if (bufferUri === "data") {
    json.buffers[0].uri = `data:application/octet-stream;base64,${base64(joined)}`;
  }
  json.accessors.push({ bufferView: 1, componentType: 5126, count: 3, type: "VEC2" });
  json.meshes[0].primitives[0].attributes.TEXCOORD_0 = 1;
  json.meshes[0].primitives[0].material = 0;
  json.materials = [{ pbrMetallicRoughness: { baseColorTexture: { index: 0 } } }];
  json.textures = [{ source: 0 }];
  json.images = [
    {
      ...(imageIn === "bufferView" ? { bufferView: 2, mimeType: "image/png" } : {}),
      ...(imageIn === "data" ? { uri: `data:image/png;base64,${base64(png)}` } : {}),
      ...(imageIn === "relative" ? { uri: "texture.png" } : {}),
    },
  ];
  return bufferUri === "data" ? gltfText(json) : glb(json, joined);
}

// Resolves with true once a texture has its image, which the 3MF parser sets only when the image
// has loaded, or with false after a wait.
async function textureLoaded(texture) {
  for (let waited = 0; waited < 10000; waited += 50) {
    if (texture.image?.naturalWidth > 0) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
}

// Imports a 3MF package and reports its parts and whether their textures show.
async function importThreeMfSummary(name, bytes) {
  try {
    const parts = await importModel(name, bytes);
    const summary = [];
    for (const part of parts) {
      const maps = [];
      part.object.traverse(
        (node) => node.isMesh && node.material.map && maps.push(node.material.map),
      );
      const loaded = await Promise.all(maps.map(textureLoaded));
      summary.push({
        name: part.name,
        stats: part.stats,
        textures: loaded,
        ...(part.whole && { whole: true }),
      });
    }
    disposeParts(parts);
    return summary;
  } catch (error) {
    return { error: error.message };
  }
}

// Imports a built file and reports what the page shows of it.
async function importSummary(name, bytes) {
  try {
    const parts = await importModel(name, bytes);
    const meshes = [];
    parts[0].object.traverse((node) => node.isMesh && meshes.push(node));
    const map = meshes[0]?.material.map ?? null;
    const summary = {
      stats: parts[0].stats,
      map: map && {
        width: map.image?.width,
        height: map.image?.height,
        kind: map.image?.constructor.name,
      },
    };
    disposeParts(parts);
    return summary;
  } catch (error) {
    return { error: error.message };
  }
}

// The parse worker's half of a reading (see formats/threemf/unpack.js), noting whether the worker took the
// package's buffer; a page without the worker would read it all on the page.
const inWorker = offPageUnpacker(createOffPageParser({ fromBytes: 0 }));
async function unpackInWorker(buffer, handedOver) {
  try {
    return await inWorker(buffer);
  } finally {
    handedOver.push(buffer.byteLength === 0);
  }
}

// Every catalogued 3MF package read by the viewer's reader, by the same with its first half in the
// parse worker, and by three.js's parser.
async function threeMfReadings() {
  const cases = [
    ...threeMfCatalogue({ picture: await pngBytes() }),
    ["a textured production package", await texturedThreeMf()],
  ];
  const readings = [];
  for (const [label, bytes] of cases) {
    const handedOver = [];
    readings.push({
      label,
      ours: await threeMfOutcome(bytes, readThreeMf),
      throughWorker: await threeMfOutcome(bytes, readThreeMf, (buffer) =>
        unpackInWorker(buffer, handedOver),
      ),
      handedOver,
      theirs: await threeMfOutcome(bytes, readWithThreeParser),
    });
  }
  return readings;
}

window.testbed = {
  threeMfReadings,
  texturedTriangle,
  texturedThreeMf,
  importSummary,
  importThreeMfSummary,
  triangleGltf,
  gltfText,
};
window.testbedReady = true;
