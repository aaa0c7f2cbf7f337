// Binary FBX files written record by record: the box of mesh-formats.js as a binary FBX 7.4 or
// 7.5, its arrays stored or deflated, and the records, properties and arrays that tests put
// together by hand, lies included (a record's end moved, an array's count or data of its own).
import { zlibSync } from "fflate";
import { BOX_QUADS, boxCorners, concat, text } from "./models.js";
import { MESH_BOX_SIZE, MESH_FORMAT_COLOURS } from "./mesh-formats.js";

const MAGIC = "Kaydara FBX Binary  \0\x1a\0";
const ELEMENT_BYTES = { b: 1, c: 1, i: 4, f: 4, l: 8, d: 8 };
// The loader stops reading records once fewer than 176 bytes are left (160 with rounding to 16):
// a null record and a footer this long end the records whichever version and rounding apply.
const FOOTER_BYTES = 148;

// A record: `properties` from the helpers below, `children` records; `endShift` moves the end
// the record declares away from where it really ends.
export const fbxRecord = (name, properties = [], children = [], { endShift = 0 } = {}) => ({
  name,
  properties,
  children,
  endShift,
});

export const fbxInt = (value) => ({ type: "I", value });
export const fbxLong = (value) => ({ type: "L", value });
export const fbxDouble = (value) => ({ type: "D", value });
export const fbxString = (value) => ({ type: "S", value });

// An array property of `values` of type `type` (b, c, i, f, l, d), deflated when `compress`;
// `count` declares another number of elements than it holds, `data` puts other bytes in place
// of the values (deflated ones when `compress`, given as they are).
export const fbxArray = (type, values, { compress = false, count, data } = {}) => ({
  type,
  values,
  compress,
  count: count ?? values.length,
  data,
});

export function binaryFbx(records, { version = 7400 } = {}) {
  const wide = version >= 7500;
  const parts = [text(MAGIC), uint32(version)];
  let at = MAGIC.length + 4;
  const put = (bytes) => {
    parts.push(bytes);
    at += bytes.length;
  };
  const nullRecord = () => put(new Uint8Array(wide ? 25 : 13));
  const writeRecord = (record) => {
    const start = at;
    const name = text(record.name);
    const properties = concat(record.properties.map(propertyBytes));
    const header = new Uint8Array((wide ? 24 : 12) + 1 + name.length);
    put(header);
    put(properties);
    for (const child of record.children) writeRecord(child);
    if (record.children.length > 0) nullRecord();
    const view = new DataView(header.buffer);
    const numbers = [at + record.endShift, record.properties.length, properties.length];
    numbers.forEach((number, index) => {
      if (wide) view.setBigUint64(index * 8, BigInt(number), true);
      else view.setUint32(index * 4, number, true);
    });
    header[wide ? 24 : 12] = name.length;
    header.set(name, header.length - name.length);
    return start;
  };
  for (const record of records) writeRecord(record);
  nullRecord();
  const footer = new Uint8Array(FOOTER_BYTES);
  footer.set(text("vorn fbx footer\n"));
  new DataView(footer.buffer).setUint32(20, version, true);
  put(footer);
  return concat(parts);
}

function propertyBytes(property) {
  const { type, value } = property;
  if (type in ELEMENT_BYTES) return arrayBytes(property);
  if (type === "S") {
    const bytes = text(value);
    return concat([text("S"), uint32(bytes.length), bytes]);
  }
  const out = new Uint8Array(type === "I" ? 5 : 9);
  const view = new DataView(out.buffer);
  out[0] = type.charCodeAt(0);
  if (type === "I") view.setInt32(1, value, true);
  else if (type === "L") view.setBigInt64(1, BigInt(value), true);
  else view.setFloat64(1, value, true);
  return out;
}

function arrayBytes({ type, values, compress, count, data }) {
  const size = ELEMENT_BYTES[type];
  let body = data;
  if (!body) {
    body = new Uint8Array(values.length * size);
    const view = new DataView(body.buffer);
    values.forEach((value, i) => {
      if (type === "d") view.setFloat64(i * 8, value, true);
      else if (type === "f") view.setFloat32(i * 4, value, true);
      else if (type === "i") view.setInt32(i * 4, value, true);
      else if (type === "l") view.setBigInt64(i * 8, BigInt(value), true);
      else body[i] = value ? 1 : 0;
    });
    if (compress) body = zlibSync(body, { level: 9 });
  }
  const head = new Uint8Array(13);
  const view = new DataView(head.buffer);
  head[0] = type.charCodeAt(0);
  view.setUint32(1, count, true);
  view.setUint32(5, compress ? 1 : 0, true);
  view.setUint32(9, body.length, true);
  return concat([head, body]);
}

// The box of mesh-formats.js's ASCII FBX as the same records in binary: geometry, model and
// material connected to one another and the model to the scene's root.
export function binaryFbxBox({
  colour = MESH_FORMAT_COLOURS.fbx,
  compress = false,
  version = 7400,
} = {}) {
  const [r, g, b] = colour.map((channel) => +(channel / 255).toFixed(4));
  const vertices = boxCorners(MESH_BOX_SIZE).flat();
  const polygons = BOX_QUADS.flatMap((quad) => [...quad.slice(0, 3), -quad[3] - 1]);
  const P = (...values) => fbxRecord("P", values);
  const object = (id, name, kind) => [fbxLong(id), fbxString(`${name}\0\x01${kind}`)];
  return binaryFbx(
    [
      fbxRecord(
        "FBXHeaderExtension",
        [],
        [fbxRecord("FBXHeaderVersion", [fbxInt(1003)]), fbxRecord("FBXVersion", [fbxInt(version)])],
      ),
      fbxRecord(
        "GlobalSettings",
        [],
        [
          fbxRecord("Version", [fbxInt(1000)]),
          fbxRecord(
            "Properties70",
            [],
            [
              P(
                fbxString("UpAxis"),
                fbxString("int"),
                fbxString("Integer"),
                fbxString(""),
                fbxInt(1),
              ),
            ],
          ),
        ],
      ),
      fbxRecord(
        "Objects",
        [],
        [
          fbxRecord(
            "Geometry",
            [...object(1000, "box", "Geometry"), fbxString("Mesh")],
            [
              fbxRecord("Vertices", [fbxArray("d", vertices, { compress })]),
              fbxRecord("PolygonVertexIndex", [fbxArray("i", polygons, { compress })]),
              fbxRecord("GeometryVersion", [fbxInt(124)]),
            ],
          ),
          fbxRecord(
            "Model",
            [...object(2000, "box", "Model"), fbxString("Mesh")],
            [fbxRecord("Version", [fbxInt(232)])],
          ),
          fbxRecord(
            "Material",
            [...object(3000, "paint", "Material"), fbxString("")],
            [
              fbxRecord("ShadingModel", [fbxString("phong")]),
              fbxRecord(
                "Properties70",
                [],
                [
                  P(
                    fbxString("DiffuseColor"),
                    fbxString("Color"),
                    fbxString(""),
                    fbxString("A"),
                    fbxDouble(r),
                    fbxDouble(g),
                    fbxDouble(b),
                  ),
                ],
              ),
            ],
          ),
        ],
      ),
      fbxRecord(
        "Connections",
        [],
        [
          fbxRecord("C", [fbxString("OO"), fbxLong(2000), fbxLong(0)]),
          fbxRecord("C", [fbxString("OO"), fbxLong(1000), fbxLong(2000)]),
          fbxRecord("C", [fbxString("OO"), fbxLong(3000), fbxLong(2000)]),
        ],
      ),
    ],
    { version },
  );
}

const uint32 = (value) => {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, value, true);
  return out;
};
