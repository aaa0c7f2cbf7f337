// A binary PLY of rows without lists (a point cloud: faces need lists) read straight into typed
// arrays. The PLY loader makes an object of every row and grows plain arrays of numbers, which
// takes half a minute for a scan of five million points; this takes well under a second and
// gives the same attributes: positions, normals, texture coordinates and linear colours of
// every `vertex` element, bounded by a sphere.
import { BufferGeometry, Color, Float32BufferAttribute, SRGBColorSpace } from "three";

const READERS = {
  int8: [1, (view, at) => view.getInt8(at)],
  char: [1, (view, at) => view.getInt8(at)],
  uint8: [1, (view, at) => view.getUint8(at)],
  uchar: [1, (view, at) => view.getUint8(at)],
  int16: [2, (view, at, little) => view.getInt16(at, little)],
  short: [2, (view, at, little) => view.getInt16(at, little)],
  uint16: [2, (view, at, little) => view.getUint16(at, little)],
  ushort: [2, (view, at, little) => view.getUint16(at, little)],
  int32: [4, (view, at, little) => view.getInt32(at, little)],
  int: [4, (view, at, little) => view.getInt32(at, little)],
  uint32: [4, (view, at, little) => view.getUint32(at, little)],
  uint: [4, (view, at, little) => view.getUint32(at, little)],
  float32: [4, (view, at, little) => view.getFloat32(at, little)],
  float: [4, (view, at, little) => view.getFloat32(at, little)],
  float64: [8, (view, at, little) => view.getFloat64(at, little)],
  double: [8, (view, at, little) => view.getFloat64(at, little)],
};

// The names the loader takes each value from, in its order of preference.
const NAMES = {
  x: ["x", "px", "posx"],
  y: ["y", "py", "posy"],
  z: ["z", "pz", "posz"],
  nx: ["nx", "normalx"],
  ny: ["ny", "normaly"],
  nz: ["nz", "normalz"],
  s: ["s", "u", "texture_u", "tx"],
  t: ["t", "v", "texture_v", "ty"],
  red: ["red", "diffuse_red", "r", "diffuse_r"],
  green: ["green", "diffuse_green", "g", "diffuse_g"],
  blue: ["blue", "diffuse_blue", "b", "diffuse_b"],
};

// The geometry, or null when the file is not one this reads (text, lists, a type it does not
// know, rows past the end): the loader then reads it.
export function binaryPlyPoints(buffer, header) {
  if (header.format !== "binary_little_endian" && header.format !== "binary_big_endian") {
    return null;
  }
  const rows = header.elements.filter((element) => element.count > 0);
  if (rows.some((element) => element.properties.some((p) => p.list || !READERS[p.type]))) {
    return null;
  }
  const vertices = rows
    .filter((element) => element.name === "vertex")
    .reduce((sum, element) => sum + element.count, 0);
  const out = outputs(
    vertices,
    rows.find((element) => element.name === "vertex"),
  );
  const view = new DataView(buffer);
  const little = header.format === "binary_little_endian";
  let at = header.length;
  let written = 0;
  for (const element of rows) {
    const layout = rowLayout(element.properties);
    if (at + layout.size * element.count > buffer.byteLength) return null;
    if (element.name === "vertex") {
      readVertices(view, little, at, element.count, layout, out, written);
      written += element.count;
    }
    at += layout.size * element.count;
  }
  return geometryOf(out);
}

function rowLayout(properties) {
  const fields = {};
  let size = 0;
  for (const property of properties) {
    const [bytes, read] = READERS[property.type];
    // The loader keeps a row's values by name, so of two properties of one name the last counts.
    fields[property.name] = { offset: size, read, type: property.type };
    size += bytes;
  }
  const pick = (key) => {
    const name = NAMES[key].find((candidate) => fields[candidate] !== undefined);
    return name === undefined ? null : fields[name];
  };
  return { size, ...Object.fromEntries(Object.keys(NAMES).map((key) => [key, pick(key)])) };
}

// Which attributes the loader would make: it decides by the first vertex element's properties.
function outputs(count, first) {
  const layout = first ? rowLayout(first.properties) : {};
  const has = (...keys) => keys.every((key) => layout[key]);
  return {
    position: new Float32Array(count * 3),
    normal: has("nx", "ny", "nz") ? new Float32Array(count * 3) : null,
    uv: has("s", "t") ? new Float32Array(count * 2) : null,
    color: has("red", "green", "blue") ? new Float32Array(count * 3) : null,
  };
}

function readVertices(view, little, start, count, layout, out, first) {
  const read = (field, at) => (field ? field.read(view, at + field.offset, little) : undefined);
  const colour = layout.red && layout.green && layout.blue ? colourReader(layout) : null;
  for (let row = 0, at = start; row < count; row++, at += layout.size) {
    const i = first + row;
    out.position[i * 3] = read(layout.x, at);
    out.position[i * 3 + 1] = read(layout.y, at);
    out.position[i * 3 + 2] = read(layout.z, at);
    if (out.normal && layout.nx && layout.ny && layout.nz) {
      out.normal[i * 3] = read(layout.nx, at);
      out.normal[i * 3 + 1] = read(layout.ny, at);
      out.normal[i * 3 + 2] = read(layout.nz, at);
    }
    if (out.uv && layout.s && layout.t) {
      out.uv[i * 2] = read(layout.s, at);
      out.uv[i * 2 + 1] = read(layout.t, at);
    }
    if (out.color && colour) colour(view, at, little, out.color, i * 3);
  }
}

// Colours are read as 0-255 sRGB and kept linear, as the loader keeps them; bytes go through a
// table, since a scan has millions of them and only 256 values.
function colourReader(layout) {
  const channels = [layout.red, layout.green, layout.blue];
  const toLinear = new Color();
  const linear = (value) => toLinear.setRGB(value / 255, 0, 0, SRGBColorSpace).r;
  if (channels.every((channel) => channel.type === "uchar" || channel.type === "uint8")) {
    const table = new Float32Array(256).map((_, value) => linear(value));
    return (view, at, little, target, offset) => {
      for (let c = 0; c < 3; c++)
        target[offset + c] = table[view.getUint8(at + channels[c].offset)];
    };
  }
  return (view, at, little, target, offset) => {
    for (let c = 0; c < 3; c++) {
      target[offset + c] = linear(channels[c].read(view, at + channels[c].offset, little));
    }
  };
}

function geometryOf(out) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new Float32BufferAttribute(out.position, 3));
  if (out.normal) geometry.setAttribute("normal", new Float32BufferAttribute(out.normal, 3));
  if (out.uv) geometry.setAttribute("uv", new Float32BufferAttribute(out.uv, 2));
  if (out.color) geometry.setAttribute("color", new Float32BufferAttribute(out.color, 3));
  geometry.computeBoundingSphere();
  return geometry;
}
