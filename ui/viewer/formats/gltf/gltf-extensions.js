// The glTF extensions a file uses, read from its JSON before the glTF parser runs: which decoders
// it needs (each loaded only then) and whether it requires one this viewer cannot read.

// What the glTF parser of three.js reads, with the decoders loaded for it here.
const READ_EXTENSIONS = new Set([
  "KHR_draco_mesh_compression",
  "KHR_lights_punctual",
  "KHR_materials_anisotropy",
  "KHR_materials_clearcoat",
  "KHR_materials_dispersion",
  "KHR_materials_emissive_strength",
  "KHR_materials_ior",
  "KHR_materials_iridescence",
  "KHR_materials_sheen",
  "KHR_materials_specular",
  "KHR_materials_transmission",
  "KHR_materials_unlit",
  "KHR_materials_volume",
  "KHR_mesh_quantization",
  "KHR_texture_basisu",
  "KHR_texture_transform",
  "EXT_materials_bump",
  "EXT_mesh_gpu_instancing",
  "EXT_meshopt_compression",
  "EXT_texture_avif",
  "EXT_texture_webp",
]);

// The decoder each extension needs, by the key its module is loaded with (loaders.js).
const DECODERS = {
  KHR_draco_mesh_compression: "draco",
  EXT_meshopt_compression: "meshopt",
  KHR_texture_basisu: "ktx2",
};

const GLB_MAGIC = 0x46546c67;
const JSON_CHUNK = 0x4e4f534a;

// The JSON object of a glTF or GLB file's bytes (an ArrayBuffer), or null where it cannot be read
// this far: the parser then says why.
export function gltfJsonOf(buffer) {
  try {
    const view = new DataView(buffer);
    let text;
    if (buffer.byteLength >= 20 && view.getUint32(0, true) === GLB_MAGIC) {
      const length = view.getUint32(12, true);
      if (view.getUint32(16, true) !== JSON_CHUNK || 20 + length > buffer.byteLength) return null;
      text = new TextDecoder().decode(new Uint8Array(buffer, 20, length));
    } else {
      text = new TextDecoder().decode(buffer);
    }
    const json = JSON.parse(text);
    return json !== null && typeof json === "object" ? json : null;
  } catch {
    return null;
  }
}

const names = (value) => (Array.isArray(value) ? value.filter((n) => typeof n === "string") : []);

// The keys of the decoder modules the file's extensions need, in a fixed order.
export function decodersNeeded(json) {
  const used = new Set([...names(json?.extensionsUsed), ...names(json?.extensionsRequired)]);
  return Object.keys(DECODERS)
    .filter((extension) => used.has(extension))
    .map((extension) => DECODERS[extension]);
}

// The first extension the file requires that this viewer does not read, or null.
export function unreadRequiredExtension(json) {
  return names(json?.extensionsRequired).find((name) => !READ_EXTENSIONS.has(name)) ?? null;
}
