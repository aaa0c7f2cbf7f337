// glTF files as exporters ship them: compressed meshes (Draco, meshopt with quantized positions),
// KTX2 and WebP textures, a metallic PBR material and keyframe animations. The compressed ones
// are encoded by the encoders of the npm packages `draco3d` and `meshoptimizer`, the Basis
// Universal KTX2 images by `ktx2-encoder`; the plain KTX2 and the WebP images are written here
// byte by byte.
import draco3d from "draco3d";
import { MeshoptEncoder } from "meshoptimizer";
import { glb, gltfText, text, dataUri } from "./models.js";

// Colours of the fixtures, as the tests look for them in the picture (0-255 sRGB).
export const SHIPPED_COLOURS = {
  draco: [40, 200, 60],
  meshopt: [240, 150, 20],
  ktx2: [220, 40, 40],
  webp: [150, 40, 220],
};

// The glTF linear colour factor of an sRGB colour.
const linear = (srgb) =>
  srgb.map((c) => {
    const v = c / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });

// --- geometry ---------------------------------------------------------------------------------

// A box of `size` around the origin, four corners per face so that each face has its own normal,
// texture coordinates and colour: { positions, normals, uvs, indices, faceColours(colours) }.
export function boxGeometry(size = 2) {
  const h = size / 2;
  const faces = [
    [
      [1, 0, 0],
      [0, 0, -1],
      [0, 1, 0],
    ],
    [
      [-1, 0, 0],
      [0, 0, 1],
      [0, 1, 0],
    ],
    [
      [0, 1, 0],
      [1, 0, 0],
      [0, 0, -1],
    ],
    [
      [0, -1, 0],
      [1, 0, 0],
      [0, 0, 1],
    ],
    [
      [0, 0, 1],
      [1, 0, 0],
      [0, 1, 0],
    ],
    [
      [0, 0, -1],
      [-1, 0, 0],
      [0, 1, 0],
    ],
  ];
  const positions = [];
  const normals = [];
  const uvs = [];
  const indices = [];
  faces.forEach(([n, u, v], face) => {
    for (const [a, b] of [
      [-1, -1],
      [1, -1],
      [1, 1],
      [-1, 1],
    ]) {
      positions.push(...[0, 1, 2].map((i) => h * (n[i] + a * u[i] + b * v[i])));
      normals.push(...n);
      uvs.push((a + 1) / 2, (1 - b) / 2);
    }
    const first = face * 4;
    indices.push(first, first + 1, first + 2, first, first + 2, first + 3);
  });
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(normals),
    uvs: new Float32Array(uvs),
    indices: new Uint32Array(indices),
  };
}

// A smooth UV sphere of `radius`: { positions, normals, uvs, indices }.
export function sphereGeometry(radius = 1, around = 48, down = 24) {
  const positions = [];
  const normals = [];
  const uvs = [];
  for (let row = 0; row <= down; row++) {
    const polar = (row / down) * Math.PI;
    for (let column = 0; column <= around; column++) {
      const azimuth = (column / around) * 2 * Math.PI;
      const n = [
        -Math.cos(azimuth) * Math.sin(polar),
        Math.cos(polar),
        Math.sin(azimuth) * Math.sin(polar),
      ];
      normals.push(...n);
      positions.push(...n.map((c) => c * radius));
      uvs.push(column / around, row / down);
    }
  }
  const indices = [];
  const at = (row, column) => row * (around + 1) + column;
  for (let row = 0; row < down; row++) {
    for (let column = 0; column < around; column++) {
      const [a, b, c, d] = [
        at(row, column + 1),
        at(row, column),
        at(row + 1, column),
        at(row + 1, column + 1),
      ];
      if (row !== 0) indices.push(a, b, d);
      if (row !== down - 1) indices.push(b, c, d);
    }
  }
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(normals),
    uvs: new Float32Array(uvs),
    indices: new Uint32Array(indices),
  };
}

// --- the document -----------------------------------------------------------------------------

const COMPONENT_TYPES = [
  [Float32Array, 5126],
  [Uint32Array, 5125],
  [Uint16Array, 5123],
  [Int16Array, 5122],
  [Uint8Array, 5121],
];
const TYPES = { 1: "SCALAR", 2: "VEC2", 3: "VEC3", 4: "VEC4" };

// A glTF document being written: its binary chunk, buffer views and accessors.
function gltfDocument() {
  const pieces = [];
  let length = 0;
  const bufferViews = [];
  const accessors = [];
  const bytesOf = (array) => new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
  const append = (array) => {
    const offset = length;
    const bytes = bytesOf(array);
    pieces.push(bytes, new Uint8Array((4 - (bytes.length % 4)) % 4));
    length += Math.ceil(bytes.length / 4) * 4;
    return { offset, byteLength: bytes.length };
  };
  return {
    bufferViews,
    accessors,
    append,
    // A buffer view of `array`'s bytes in buffer 0.
    view(array, extra = {}) {
      const { offset, byteLength } = append(array);
      bufferViews.push({ buffer: 0, byteOffset: offset, byteLength, ...extra });
      return bufferViews.length - 1;
    },
    // An accessor of `count` elements of `size` components of `array`'s type.
    accessor(array, size, { view, count = array.length / size, bounds = false, ...extra } = {}) {
      const componentType = COMPONENT_TYPES.find(([type]) => array instanceof type)[1];
      const accessor = { componentType, count, type: TYPES[size], ...extra };
      if (view !== null) accessor.bufferView = view ?? this.view(array);
      if (bounds) {
        // A loop rather than spread arguments, which overflow the stack for a big mesh.
        accessor.min = Array(size).fill(Infinity);
        accessor.max = Array(size).fill(-Infinity);
        for (let j = 0; j < array.length; j++) {
          accessor.min[j % size] = Math.min(accessor.min[j % size], array[j]);
          accessor.max[j % size] = Math.max(accessor.max[j % size], array[j]);
        }
      }
      accessors.push(accessor);
      return accessors.length - 1;
    },
    bin() {
      const bin = new Uint8Array(length);
      let offset = 0;
      for (const piece of pieces) {
        bin.set(piece, offset);
        offset += piece.length;
      }
      return bin;
    },
  };
}

// The JSON around one mesh of `primitive` on one node named `name`.
function oneMeshJson(document, primitive, { name, material, extra = {} }) {
  return {
    asset: { version: "2.0", generator: "VORN test kit" },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, name }],
    meshes: [{ primitives: [{ ...primitive, ...(material && { material: 0 }) }] }],
    ...(material && { materials: [material] }),
    accessors: document.accessors,
    bufferViews: document.bufferViews,
    ...extra,
  };
}

const plainMaterial = (colour, extra = {}) => ({
  pbrMetallicRoughness: {
    baseColorFactor: [...linear(colour), 1],
    metallicFactor: 0,
    roughnessFactor: 0.6,
  },
  ...extra,
});

// --- Draco --------------------------------------------------------------------------------------

let dracoEncoder = null;

// A GLB of one Draco-compressed mesh (edgebreaker, positions quantized to 14 bits) of
// `geometry`: `positions` (Float32Array of x, y, z), `indices` (Uint32Array of triangles) and
// optionally `normals`; `colour` is the material's sRGB colour.
export async function dracoGlb(geometry, { colour = SHIPPED_COLOURS.draco } = {}) {
  dracoEncoder ??= draco3d.createEncoderModule({});
  const module = await dracoEncoder;
  const { positions, normals, indices } = geometry;
  const points = positions.length / 3;
  const encoder = new module.Encoder();
  const builder = new module.MeshBuilder();
  const mesh = new module.Mesh();
  const encoded = new module.DracoInt8Array();
  let bytes;
  const ids = {};
  try {
    builder.AddFacesToMesh(mesh, indices.length / 3, indices);
    ids.POSITION = builder.AddFloatAttributeToMesh(mesh, module.POSITION, points, 3, positions);
    if (normals) {
      ids.NORMAL = builder.AddFloatAttributeToMesh(mesh, module.NORMAL, points, 3, normals);
    }
    encoder.SetAttributeQuantization(module.POSITION, 14);
    encoder.SetAttributeQuantization(module.NORMAL, 10);
    encoder.SetEncodingMethod(module.MESH_EDGEBREAKER_ENCODING);
    const length = encoder.EncodeMeshToDracoBuffer(mesh, encoded);
    if (length <= 0) throw new Error("the Draco encoder made nothing of the mesh");
    bytes = new Int8Array(length);
    for (let i = 0; i < length; i++) bytes[i] = encoded.GetValue(i);
  } finally {
    for (const object of [encoded, mesh, builder, encoder]) module.destroy(object);
  }
  const document = gltfDocument();
  const view = document.view(new Uint8Array(bytes.buffer));
  const attributes = { POSITION: document.accessor(positions, 3, { view: null, bounds: true }) };
  if (normals) attributes.NORMAL = document.accessor(normals, 3, { view: null });
  const primitive = {
    attributes,
    indices: document.accessor(indices, 1, { view: null }),
    extensions: { KHR_draco_mesh_compression: { bufferView: view, attributes: ids } },
  };
  const json = oneMeshJson(document, primitive, {
    name: "draco",
    material: plainMaterial(colour),
    extra: {
      extensionsUsed: ["KHR_draco_mesh_compression"],
      extensionsRequired: ["KHR_draco_mesh_compression"],
    },
  });
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}

// --- meshopt ------------------------------------------------------------------------------------

// A GLB of a box of side 2 whose vertex and index buffers are meshopt-compressed, its positions
// stored as 16-bit integers (KHR_mesh_quantization) that the node scales back.
export async function meshoptGlb({ colour = SHIPPED_COLOURS.meshopt } = {}) {
  await MeshoptEncoder.ready;
  const box = boxGeometry(2);
  const count = box.positions.length / 3;
  // x, y, z and a pad, so that each vertex is 8 bytes long as buffer views want.
  const quantized = new Int16Array(count * 4);
  for (let i = 0; i < count; i++) {
    for (let axis = 0; axis < 3; axis++)
      quantized[i * 4 + axis] = box.positions[i * 3 + axis] * 100;
  }
  const document = gltfDocument();
  const compressed = (array, stride, mode, elements) => {
    const raw = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
    const encoded = MeshoptEncoder.encodeGltfBuffer(raw, elements, stride, mode);
    const { offset, byteLength } = document.append(encoded);
    return { buffer: 0, byteOffset: offset, byteLength, byteStride: stride, mode, count: elements };
  };
  let fallbackLength = 0;
  const meshoptView = (array, stride, mode, elements, vertex) => {
    const extension = compressed(array, stride, mode, elements);
    document.bufferViews.push({
      buffer: 1,
      byteOffset: fallbackLength,
      byteLength: elements * stride,
      ...(vertex && { byteStride: stride }),
      extensions: { EXT_meshopt_compression: extension },
    });
    fallbackLength += elements * stride;
    return document.bufferViews.length - 1;
  };
  const positionView = meshoptView(quantized, 8, "ATTRIBUTES", count, true);
  const normalView = meshoptView(box.normals, 12, "ATTRIBUTES", count, true);
  const indexView = meshoptView(box.indices, 4, "TRIANGLES", box.indices.length, false);
  const primitive = {
    attributes: {
      POSITION: document.accessor(quantized, 3, {
        view: positionView,
        count,
        min: [-100, -100, -100],
        max: [100, 100, 100],
      }),
      NORMAL: document.accessor(box.normals, 3, { view: normalView }),
    },
    indices: document.accessor(box.indices, 1, { view: indexView }),
  };
  const used = ["EXT_meshopt_compression", "KHR_mesh_quantization"];
  const json = oneMeshJson(document, primitive, {
    name: "meshopt",
    material: plainMaterial(colour),
    extra: { extensionsUsed: used, extensionsRequired: used },
  });
  json.nodes[0].scale = [0.01, 0.01, 0.01];
  const bin = document.bin();
  json.buffers = [
    { byteLength: bin.length },
    { byteLength: fallbackLength, extensions: { EXT_meshopt_compression: { fallback: true } } },
  ];
  return glb(json, bin);
}

// --- KTX2 ---------------------------------------------------------------------------------------

const KTX2_IDENTIFIER = [0xab, 0x4b, 0x54, 0x58, 0x20, 0x32, 0x30, 0xbb, 0x0d, 0x0a, 0x1a, 0x0a];
const VK_FORMAT_R8G8B8A8_SRGB = 43;

// An uncompressed KTX2 image of `width` x `height` RGBA8 sRGB pixels, all `colour`, one level,
// with its basic data format descriptor and no key/value data.
export function ktx2Image(width, height, colour) {
  const samples = 4;
  const blockSize = 24 + 16 * samples;
  const dfdOffset = 80 + 24;
  const dfdLength = 4 + blockSize;
  const dataOffset = dfdOffset + dfdLength;
  const dataLength = width * height * 4;
  const bytes = new Uint8Array(dataOffset + dataLength);
  const view = new DataView(bytes.buffer);
  bytes.set(KTX2_IDENTIFIER);
  // vkFormat, typeSize, width, height, depth, layers, faces, levels, supercompression
  [VK_FORMAT_R8G8B8A8_SRGB, 1, width, height, 0, 0, 1, 1, 0].forEach((value, i) =>
    view.setUint32(12 + i * 4, value, true),
  );
  view.setUint32(48, dfdOffset, true);
  view.setUint32(52, dfdLength, true);
  // No key/value data and no supercompression data: their offsets and lengths stay 0.
  view.setBigUint64(80, BigInt(dataOffset), true);
  view.setBigUint64(88, BigInt(dataLength), true);
  view.setBigUint64(96, BigInt(dataLength), true);
  let at = dfdOffset;
  view.setUint32(at, dfdLength, true);
  view.setUint32(at + 4, 0, true); // vendor 0 (Khronos), basic descriptor type
  view.setUint16(at + 8, 2, true); // version
  view.setUint16(at + 10, blockSize, true);
  bytes.set([1, 1, 2, 0], at + 12); // RGBSDA, BT.709 primaries, sRGB transfer, straight alpha
  bytes.set([0, 0, 0, 0], at + 16); // one texel per block
  bytes.set([4, 0, 0, 0, 0, 0, 0, 0], at + 20); // four bytes in plane 0
  at += 28;
  // Red, green, blue and linear alpha, 8 bits each.
  [0, 1, 2, 0x1f].forEach((channel, i) => {
    view.setUint16(at, i * 8, true);
    bytes[at + 2] = 7;
    bytes[at + 3] = channel;
    view.setUint32(at + 8, 0, true);
    view.setUint32(at + 12, 255, true);
    at += 16;
  });
  for (let i = 0; i < width * height; i++) bytes.set([...colour, 255], dataOffset + i * 4);
  return bytes;
}

// The JSON of a box textured with image 0 (of `image`), whose texture names it through
// `textureExtension` (KHR_texture_basisu or EXT_texture_webp) only.
function texturedBoxJson(document, image, textureExtension) {
  const box = boxGeometry(2);
  const primitive = {
    attributes: {
      POSITION: document.accessor(box.positions, 3, { bounds: true }),
      NORMAL: document.accessor(box.normals, 3),
      TEXCOORD_0: document.accessor(box.uvs, 2),
    },
    indices: document.accessor(box.indices, 1),
  };
  return oneMeshJson(document, primitive, {
    name: "textured",
    material: {
      pbrMetallicRoughness: {
        baseColorTexture: { index: 0 },
        metallicFactor: 0,
        roughnessFactor: 0.6,
      },
    },
    extra: {
      textures: [{ sampler: 0, extensions: { [textureExtension]: { source: 0 } } }],
      samplers: [{ magFilter: 9729, minFilter: 9987, wrapS: 10497, wrapT: 10497 }],
      images: [image],
      extensionsUsed: [textureExtension],
      extensionsRequired: [textureExtension],
    },
  });
}

// A GLB of a box whose base colour is a KTX2 texture (uncompressed RGBA8) in its binary chunk.
export function ktx2Glb({ colour = SHIPPED_COLOURS.ktx2 } = {}) {
  const document = gltfDocument();
  const image = { bufferView: document.view(ktx2Image(4, 4, colour)), mimeType: "image/ktx2" };
  const json = texturedBoxJson(document, image, "KHR_texture_basisu");
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}

// A KTX2 image of `width` x `height` pixels, all `colour`, compressed by the Basis Universal
// encoder of the npm package `ktx2-encoder`: "etc1s" (BasisLZ), "uastc", or "uastc-zstd" (UASTC
// with Zstandard supercompression), as texture tools write the KTX2 files glTF exporters embed.
export async function basisKtx2Image(width, height, colour, mode = "etc1s") {
  const { encodeToKTX2 } = await import("ktx2-encoder");
  const pixels = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) pixels.set([...colour, 255], i * 4);
  const quiet = console.log;
  // The encoder reports every step on the console.
  console.log = () => {};
  try {
    return await encodeToKTX2(new Uint8Array(0), {
      isUASTC: mode !== "etc1s",
      needSupercompression: mode === "uastc-zstd",
      generateMipmap: false,
      isSetKTX2SRGBTransferFunc: true,
      imageDecoder: async () => ({ data: pixels, width, height }),
    });
  } finally {
    console.log = quiet;
  }
}

// A GLB of a box whose base colour is a Basis Universal KTX2 texture (see basisKtx2Image).
export async function basisKtx2Glb(mode, { colour = SHIPPED_COLOURS.ktx2 } = {}) {
  const document = gltfDocument();
  const bytes = await basisKtx2Image(16, 16, colour, mode);
  const image = { bufferView: document.view(bytes), mimeType: "image/ktx2" };
  const json = texturedBoxJson(document, image, "KHR_texture_basisu");
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}

// --- WebP ---------------------------------------------------------------------------------------

// A lossless WebP (VP8L) of `width` x `height` pixels, all `colour`: no transforms and no colour
// cache, and each of the five prefix codes a simple code of its one symbol, which takes no bits,
// so the pixels themselves take none.
export function webpImage(width, height, [red, green, blue]) {
  const bits = [];
  const put = (value, count) => {
    for (let i = 0; i < count; i++) bits.push((value >> i) & 1);
  };
  put(width - 1, 14);
  put(height - 1, 14);
  put(0, 1); // no alpha used
  put(0, 3); // version 0
  put(0, 1); // no transform
  put(0, 1); // no colour cache
  put(0, 1); // no meta prefix codes
  // Green (and lengths), red, blue, alpha: one 8-bit symbol each; distance: the 1-bit symbol 0.
  for (const symbol of [green, red, blue, 255]) {
    put(1, 1); // simple code
    put(0, 1); // one symbol
    put(1, 1); // of 8 bits
    put(symbol, 8);
  }
  put(1, 1);
  put(0, 1);
  put(0, 1);
  put(0, 1);
  const stream = new Uint8Array(1 + Math.ceil(bits.length / 8));
  stream[0] = 0x2f;
  bits.forEach((bit, i) => (stream[1 + (i >> 3)] |= bit << (i & 7)));
  const padded = stream.length + (stream.length % 2);
  const bytes = new Uint8Array(20 + padded);
  const view = new DataView(bytes.buffer);
  bytes.set(text("RIFF"), 0);
  view.setUint32(4, 12 + padded, true);
  bytes.set(text("WEBPVP8L"), 8);
  view.setUint32(16, stream.length, true);
  bytes.set(stream, 20);
  return bytes;
}

// A glTF (JSON) file of a box whose base colour is a WebP texture, buffer and image as data: URIs.
export function webpGltf({ colour = SHIPPED_COLOURS.webp } = {}) {
  const document = gltfDocument();
  const image = { uri: dataUri(webpImage(4, 4, colour), "image/webp"), mimeType: "image/webp" };
  const json = texturedBoxJson(document, image, "EXT_texture_webp");
  const bin = document.bin();
  return gltfText({ ...json, buffers: [{ byteLength: bin.length, uri: dataUri(bin) }] });
}

// --- PBR and animation ----------------------------------------------------------------------------

// A GLB of a smooth sphere of radius 1 in a gold metal: fully metallic, smooth, which without an
// environment to reflect is drawn nearly black.
export function metalSphereGlb() {
  const sphere = sphereGeometry(1);
  const document = gltfDocument();
  const primitive = {
    attributes: {
      POSITION: document.accessor(sphere.positions, 3, { bounds: true }),
      NORMAL: document.accessor(sphere.normals, 3),
      TEXCOORD_0: document.accessor(sphere.uvs, 2),
    },
    indices: document.accessor(sphere.indices, 1),
  };
  const json = oneMeshJson(document, primitive, {
    name: "metal sphere",
    material: {
      name: "gold",
      pbrMetallicRoughness: {
        baseColorFactor: [1, 0.766, 0.336, 1],
        metallicFactor: 1,
        roughnessFactor: 0.2,
      },
    },
  });
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}

// The faces' colours of the animated box, in the order of boxGeometry's faces (+x, -x, +y, -y,
// +z, -z), as vertex colours.
export const ANIMATED_FACE_COLOURS = [
  [230, 50, 50],
  [50, 200, 70],
  [60, 90, 230],
  [230, 200, 40],
  [200, 60, 200],
  [40, 200, 210],
];

// A GLB of a box of side 2 with a colour per face (COLOR_0) and two animations of its node by
// keyframes: "Spin", a turn about the up axis in 4 seconds, and "Bob", up and down and back.
export function animatedGlb() {
  const box = boxGeometry(2);
  const colours = new Uint8Array(
    ANIMATED_FACE_COLOURS.flatMap((c) => [...c, 255, ...c, 255, ...c, 255, ...c, 255]),
  );
  const document = gltfDocument();
  const primitive = {
    attributes: {
      POSITION: document.accessor(box.positions, 3, { bounds: true }),
      NORMAL: document.accessor(box.normals, 3),
      COLOR_0: document.accessor(colours, 4, { normalized: true }),
    },
    indices: document.accessor(box.indices, 1),
  };
  const spinTimes = new Float32Array([0, 1, 2, 3, 4]);
  const turn = (quarter) => [
    0,
    Math.sin((quarter * Math.PI) / 4),
    0,
    Math.cos((quarter * Math.PI) / 4),
  ];
  const spin = new Float32Array([0, 1, 2, 3, 4].flatMap(turn));
  const bobTimes = new Float32Array([0, 1, 2]);
  const bob = new Float32Array([0, 0, 0, 0, 0.5, 0, 0, 0, 0]);
  const sampler = (times, values, size) => ({
    input: document.accessor(times, 1, { bounds: true }),
    output: document.accessor(values, size),
    interpolation: "LINEAR",
  });
  const json = oneMeshJson(document, primitive, {
    name: "box",
    material: plainMaterial([255, 255, 255]),
    extra: {
      animations: [
        {
          name: "Spin",
          samplers: [sampler(spinTimes, spin, 4)],
          channels: [{ sampler: 0, target: { node: 0, path: "rotation" } }],
        },
        {
          name: "Bob",
          samplers: [sampler(bobTimes, bob, 3)],
          channels: [{ sampler: 0, target: { node: 0, path: "translation" } }],
        },
      ],
    },
  });
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}

// A GLB of a box of side 2 skinned to one joint that stands `offset` away from the origin, as a
// rigged character stands in its rest pose, with an animation that swings the joint away.
export function skinnedGlb({ offset = [0, 3, 0] } = {}) {
  const box = boxGeometry(2);
  const count = box.positions.length / 3;
  const document = gltfDocument();
  const primitive = {
    attributes: {
      POSITION: document.accessor(box.positions, 3, { bounds: true }),
      NORMAL: document.accessor(box.normals, 3),
      JOINTS_0: document.accessor(new Uint8Array(count * 4), 4),
      WEIGHTS_0: document.accessor(
        new Float32Array(count * 4).map((_, i) => (i % 4 === 0 ? 1 : 0)),
        4,
      ),
    },
    indices: document.accessor(box.indices, 1),
  };
  const times = new Float32Array([0, 1]);
  const moved = new Float32Array([...offset, offset[0] + 10, offset[1], offset[2]]);
  const json = oneMeshJson(document, primitive, {
    name: "skinned",
    material: plainMaterial([200, 200, 200]),
    extra: {
      skins: [{ joints: [1] }],
      animations: [
        {
          name: "Swing",
          samplers: [
            {
              input: document.accessor(times, 1, { bounds: true }),
              output: document.accessor(moved, 3),
              interpolation: "LINEAR",
            },
          ],
          channels: [{ sampler: 0, target: { node: 1, path: "translation" } }],
        },
      ],
    },
  });
  json.scenes[0].nodes = [0, 1];
  json.nodes[0].skin = 0;
  json.nodes.push({ name: "joint", translation: offset });
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}

// A GLB that requires an extension no reader knows.
export function unknownExtensionGlb(extension = "EXT_made_up_compression") {
  const box = boxGeometry(2);
  const document = gltfDocument();
  const primitive = {
    attributes: { POSITION: document.accessor(box.positions, 3, { bounds: true }) },
    indices: document.accessor(box.indices, 1),
  };
  const json = oneMeshJson(document, primitive, {
    name: "box",
    extra: { extensionsUsed: [extension], extensionsRequired: [extension] },
  });
  const bin = document.bin();
  return glb({ ...json, buffers: [{ byteLength: bin.length }] }, bin);
}
