// A 3MF package with a textured triangle, shared by the test pages of the import and the view.
import {
  CONTENT_TYPES,
  MODEL_TYPE,
  TEXTURE_TYPE,
  componentObject,
  meshObject,
  modelXml,
  relationships,
  zipPackage,
} from "./threemf.js";

// A 2 by 2 red PNG.
export async function pngBytes() {
  const canvas = new OffscreenCanvas(2, 2);
  const context = canvas.getContext("2d");
  context.fillStyle = "#ff0000";
  context.fillRect(0, 0, 2, 2);
  return new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer());
}

const MATERIAL_NS = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";

// A Production Extension package whose root part shows a textured triangle and reaches a box in
// a second part; the texture comes in through the model relationships that the flattening keeps.
export async function texturedThreeMf() {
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
