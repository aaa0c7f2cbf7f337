// Puts the import and small glTF builders within reach of page.evaluate in the browser tests.
import { disposeParts, importModel } from "../../../viewer/import.js";
import { glb, gltfText, triangleGltf } from "../../unit/fixtures/models.js";
import {
  CONTENT_TYPES,
  MODEL_TYPE,
  TEXTURE_TYPE,
  componentObject,
  meshObject,
  modelXml,
  relationships,
  zipPackage,
} from "../../unit/fixtures/threemf.js";

async function pngBytes() {
  const canvas = new OffscreenCanvas(2, 2);
  const context = canvas.getContext("2d");
  context.fillStyle = "#ff0000";
  context.fillRect(0, 0, 2, 2);
  return new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
}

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

const MATERIAL_NS = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";

// A Production Extension package whose root part shows a textured triangle and reaches a box in
// a second part; the texture comes in through the model relationships that the flattening keeps.
async function texturedThreeMf() {
  const texturedObject =
    '<object id="1" type="model" name="Textured"><mesh><vertices>' +
    '<vertex x="0" y="0" z="0"/><vertex x="2" y="0" z="0"/><vertex x="0" y="3" z="0"/>' +
    '</vertices><triangles><triangle v1="0" v2="1" v3="2" pid="11" p1="0" p2="1" p3="2"/>' +
    "</triangles></mesh></object>";
  const textures =
    `<m:texture2d xmlns:m="${MATERIAL_NS}" id="10" path="/3D/Texture/red.png" contenttype="image/png"/>` +
    `<m:texture2dgroup xmlns:m="${MATERIAL_NS}" id="11" texid="10">` +
    '<m:tex2coord u="0" v="0"/><m:tex2coord u="1" v="0"/><m:tex2coord u="0" v="1"/></m:texture2dgroup>';
  const root = modelXml({
    attributes: 'requiredextensions="p"',
    objects: [
      textures,
      texturedObject,
      componentObject(2, ['p:path="/3D/box.model" objectid="1"']),
    ],
    items: ['objectid="1"', 'objectid="2"'],
  });
  return zipPackage([
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: "/3D/3dmodel.model" }])],
    ["3D/3dmodel.model", root],
    ["3D/box.model", modelXml({ objects: [meshObject(1, [1, 1, 1], "Box")] })],
    [
      "3D/_rels/3dmodel.model.rels",
      relationships([
        { target: "/3D/box.model", type: MODEL_TYPE },
        { target: "/3D/Texture/red.png", type: TEXTURE_TYPE },
      ]),
    ],
    ["3D/Texture/red.png", await pngBytes()],
  ]);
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
      summary.push({ name: part.name, stats: part.stats, textures: loaded });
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

window.testbed = {
  texturedTriangle,
  texturedThreeMf,
  importSummary,
  importThreeMfSummary,
  triangleGltf,
  gltfText,
};
window.testbedReady = true;
