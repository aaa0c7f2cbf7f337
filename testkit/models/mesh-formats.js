// One small coloured box per mesh format that the viewer reads through three.js's loaders or
// its own OFF reader: AMF, OFF, 3DS, Collada DAE, ASCII FBX 7 and VRML 2.0, each written here
// from the box's corners and quads.
import { zipSync } from "fflate";
import { BOX_QUADS, boxCorners, concat, text } from "./models.js";

// Every box is 2 x 3 x 4, so the stats tell a box from a cube of another builder.
export const MESH_BOX_SIZE = [2, 3, 4];
const corners = () => boxCorners(MESH_BOX_SIZE);
const triangles = () =>
  BOX_QUADS.flatMap(([a, b, c, d]) => [
    [a, b, c],
    [a, c, d],
  ]);
const numbers = (values) => values.map((value) => String(value)).join(" ");

// Each format's box colour, as 0-255 channels: far apart, so the pictures tell them apart.
export const MESH_FORMAT_COLOURS = Object.freeze({
  amf: [230, 40, 40],
  off: [40, 200, 60],
  "3ds": [40, 80, 230],
  dae: [230, 200, 30],
  fbx: [200, 40, 210],
  wrl: [30, 200, 210],
});

const unit = (colour) => colour.map((channel) => +(channel / 255).toFixed(4));

export function amfBox({ colour = MESH_FORMAT_COLOURS.amf, zipped = false } = {}) {
  const [r, g, b] = unit(colour);
  const vertices = corners()
    .map(
      ([x, y, z]) =>
        `<vertex><coordinates><x>${x}</x><y>${y}</y><z>${z}</z></coordinates></vertex>`,
    )
    .join("\n        ");
  const faces = triangles()
    .map(([a, b2, c]) => `<triangle><v1>${a}</v1><v2>${b2}</v2><v3>${c}</v3></triangle>`)
    .join("\n        ");
  const xml = `<?xml version="1.0" encoding="UTF-8"?>
<amf unit="millimeter">
  <object id="0">
    <color><r>${r}</r><g>${g}</g><b>${b}</b></color>
    <mesh>
      <vertices>
        ${vertices}
      </vertices>
      <volume>
        ${faces}
      </volume>
    </mesh>
  </object>
</amf>
`;
  return zipped ? zipSync({ "box.amf": text(xml) }) : text(xml);
}

// An OFF box whose six quads carry the colour as whole numbers to 255.
export function offBox({ colour = MESH_FORMAT_COLOURS.off, keyword = "OFF" } = {}) {
  const lines = [keyword, "# a box of six coloured quads", `8 6 12`];
  for (const corner of corners()) lines.push(numbers(corner));
  for (const quad of BOX_QUADS) lines.push(`4 ${numbers(quad)} ${numbers(colour)}`);
  return text(lines.join("\n") + "\n");
}

// A binary 3DS file: the main chunk holding the editor chunk with one material (its diffuse
// colour in 24 bits) and one named object whose triangle mesh lists points, faces and the
// faces of its material.
export function tdsBox({ colour = MESH_FORMAT_COLOURS["3ds"], texture } = {}) {
  const chunk = (id, ...parts) => {
    const body = concat(parts);
    const out = new Uint8Array(6 + body.length);
    const view = new DataView(out.buffer);
    view.setUint16(0, id, true);
    view.setUint32(2, out.length, true);
    out.set(body, 6);
    return out;
  };
  const cString = (value) => text(`${value}\0`);
  const uint16s = (...values) => {
    const out = new Uint8Array(values.length * 2);
    values.forEach((value, i) => new DataView(out.buffer).setUint16(i * 2, value, true));
    return out;
  };
  const points = corners();
  const pointBytes = new Uint8Array(2 + points.length * 12);
  const pointView = new DataView(pointBytes.buffer);
  pointView.setUint16(0, points.length, true);
  points.flat().forEach((value, i) => pointView.setFloat32(2 + i * 4, value, true));
  const faces = triangles();
  const material = chunk(
    0xafff,
    chunk(0xa000, cString("paint")),
    chunk(0xa020, chunk(0x0011, new Uint8Array(colour))),
    ...(texture ? [chunk(0xa200, chunk(0xa300, cString(texture)))] : []),
  );
  const mesh = chunk(
    0x4100,
    chunk(0x4110, pointBytes),
    ...(texture ? [chunk(0x4140, uvBytes(points))] : []),
    chunk(
      0x4120,
      uint16s(faces.length),
      uint16s(...faces.flatMap((face) => [...face, 0])),
      chunk(0x4130, cString("paint"), uint16s(faces.length, ...faces.map((_, i) => i))),
    ),
  );
  const object = chunk(0x4000, cString("box"), mesh);
  return chunk(
    0x4d4d,
    chunk(0x0002, new Uint8Array([3, 0, 0, 0])),
    chunk(0x3d3d, material, object),
  );
}

// Texture coordinates from each corner's X and Y, so a picture shows across the faces.
function uvBytes(points) {
  const out = new Uint8Array(2 + points.length * 8);
  const view = new DataView(out.buffer);
  view.setUint16(0, points.length, true);
  points.forEach(([x, y], i) => {
    view.setFloat32(2 + i * 8, x / MESH_BOX_SIZE[0], true);
    view.setFloat32(6 + i * 8, y / MESH_BOX_SIZE[1], true);
  });
  return out;
}

// A Collada 1.4.1 document: one phong effect of the colour, its material, the box's triangles
// bound to it and a scene placing the box once. Z_UP, as CAD tools write it.
export function daeBox({ colour = MESH_FORMAT_COLOURS.dae } = {}) {
  const [r, g, b] = unit(colour);
  const positions = numbers(corners().flat());
  const indices = numbers(triangles().flat());
  return text(`<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_effects>
    <effect id="paint-effect"><profile_COMMON><technique sid="common"><phong>
      <diffuse><color sid="diffuse">${r} ${g} ${b} 1</color></diffuse>
    </phong></technique></profile_COMMON></effect>
  </library_effects>
  <library_materials>
    <material id="paint" name="paint"><instance_effect url="#paint-effect"/></material>
  </library_materials>
  <library_geometries>
    <geometry id="box-mesh" name="box"><mesh>
      <source id="box-positions">
        <float_array id="box-positions-array" count="24">${positions}</float_array>
        <technique_common><accessor source="#box-positions-array" count="8" stride="3">
          <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
        </accessor></technique_common>
      </source>
      <vertices id="box-vertices"><input semantic="POSITION" source="#box-positions"/></vertices>
      <triangles material="paint" count="12">
        <input semantic="VERTEX" source="#box-vertices" offset="0"/>
        <p>${indices}</p>
      </triangles>
    </mesh></geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="box" name="box">
        <instance_geometry url="#box-mesh">
          <bind_material><technique_common>
            <instance_material symbol="paint" target="#paint"/>
          </technique_common></bind_material>
        </instance_geometry>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
`);
}

// An ASCII FBX 7.4 file: the box's geometry (quads, the last corner of each written as its
// bitwise complement, as FBX ends a polygon), a model holding it and a phong material of the
// colour, connected to one another and the model to the scene's root.
export function fbxBox({ colour = MESH_FORMAT_COLOURS.fbx } = {}) {
  const [r, g, b] = unit(colour);
  const vertices = corners().flat();
  const polygons = BOX_QUADS.flatMap((quad) => [...quad.slice(0, 3), -quad[3] - 1]);
  return text(`; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",1
		P: "UnitScaleFactor", "double", "Number", "",1
	}
}
Objects:  {
	Geometry: 1000, "Geometry::box", "Mesh" {
		Vertices: *${vertices.length} {
			a: ${vertices.join(",")}
		}
		PolygonVertexIndex: *${polygons.length} {
			a: ${polygons.join(",")}
		}
		GeometryVersion: 124
	}
	Model: 2000, "Model::box", "Mesh" {
		Version: 232
		Properties70:  {
		}
		Shading: T
		Culling: "CullingOff"
	}
	Material: 3000, "Material::paint", "" {
		Version: 102
		ShadingModel: "phong"
		MultiLayer: 0
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",${r},${g},${b}
		}
	}
}
Connections:  {
	C: "OO",2000,0
	C: "OO",1000,2000
	C: "OO",3000,2000
}
`);
}

// A VRML 2.0 shape: an indexed face set of the box's quads with a material of the colour.
export function vrmlBox({ colour = MESH_FORMAT_COLOURS.wrl } = {}) {
  const [r, g, b] = unit(colour);
  const points = corners()
    .map((corner) => numbers(corner))
    .join(", ");
  const faces = BOX_QUADS.map((quad) => `${numbers(quad)} -1`).join(", ");
  return text(`#VRML V2.0 utf8
# a box of six quads
Shape {
  appearance Appearance { material Material { diffuseColor ${r} ${g} ${b} } }
  geometry IndexedFaceSet {
    coord Coordinate { point [ ${points} ] }
    coordIndex [ ${faces} ]
  }
}
`);
}

// Each builder's file, and the stats the viewer shows for it: the loaders of DAE, FBX and VRML
// give every triangle corner a vertex of its own, the others keep the file's eight.
export const MESH_FORMAT_FIXTURES = Object.freeze([
  { file: "box.amf", bytes: () => amfBox(), vertices: 8, faces: 12 },
  {
    file: "box-zipped.amf",
    bytes: () => amfBox({ zipped: true }),
    vertices: 8,
    faces: 12,
    colour: "amf",
  },
  { file: "box.off", bytes: () => offBox(), vertices: 8, faces: 12 },
  { file: "box.3ds", bytes: () => tdsBox(), vertices: 8, faces: 12 },
  { file: "box.dae", bytes: () => daeBox(), vertices: 36, faces: 12 },
  { file: "box.fbx", bytes: () => fbxBox(), vertices: 36, faces: 12 },
  { file: "box.wrl", bytes: () => vrmlBox(), vertices: 36, faces: 12 },
]);

// Damaged files of each format, with the words their message must hold.
export const DAMAGED_MESH_FILES = Object.freeze([
  { file: "cut.amf", bytes: () => amfBox().slice(0, 200), says: "The AMF file is damaged" },
  { file: "cut.off", bytes: () => offBox().slice(0, 60), says: "The OFF file is damaged" },
  { file: "cut.3ds", bytes: () => tdsBox().slice(0, 100), says: "The 3DS file is damaged" },
  { file: "cut.dae", bytes: () => daeBox().slice(0, 300), says: "The DAE file is damaged" },
  { file: "cut.fbx", bytes: () => fbxBox().slice(0, 300), says: "The FBX file is damaged" },
  { file: "cut.wrl", bytes: () => vrmlBox().slice(0, 90), says: "The VRML file is damaged" },
  // A 3DM file's signature and version, and then no table of a 3DM file; its reader runs in a
  // worker of the page, which Node has none of.
  {
    file: "cut.3dm",
    bytes: () => text(`3D Geometry File Format        7${"{".repeat(64)}`),
    says: "The 3DM file is damaged",
    inWorker: true,
  },
]);
