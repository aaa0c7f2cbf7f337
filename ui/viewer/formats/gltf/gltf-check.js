// Checks a glTF or GLB file's declarations before the glTF parser makes anything of them. Counts
// in glTF are declared, not measured: a file of a few hundred bytes can declare an accessor of a
// billion elements, which the parser would make of zeros, or thousands of files beside itself,
// each of which it would ask for. Here every accessor is held to the bytes its buffer view and
// buffer hold, the accessors that no bytes hold to a budget that follows the file's size, and
// the files named beside the model to a number and a name length. A file that cannot be read
// this far is left to the parser, which says why.
import {
  MAX_REFERENCE_LENGTH,
  MAX_SIDE_FILES,
  gltfUnbackedBudget,
  refusals,
} from "../../limits.js";

const COMPONENTS = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT2: 4, MAT3: 9, MAT4: 16 };
const COMPONENT_BYTES = { 5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4 };

// A plugin of the glTF parser that checks the file's declarations once its JSON is read and
// before anything is made of it; `fileBytes` is the file's size.
export function declarationsCheck(parser, fileBytes) {
  return {
    name: "vorn_declarations_check",
    beforeRoot: async () => {
      const binary = parser.extensions?.KHR_binary_glTF?.body;
      checkGltfDeclarations(parser.json, binary?.byteLength ?? 0, fileBytes);
    },
  };
}

// Throws a refusal when the glTF `json` declares more than it may; `binBytes` is the length of a
// GLB file's binary chunk, `fileBytes` the file's size.
function checkGltfDeclarations(json, binBytes, fileBytes) {
  if (json === null || typeof json !== "object") return;
  checkReferences(json);
  const buffers = list(json.buffers).map((entry, index) => bufferBytes(entry, index, binBytes));
  const views = list(json.bufferViews).map((view) => checkView(view, buffers));
  let unbacked = views.reduce((sum, view) => sum + view.decoded, 0);
  for (const accessor of list(json.accessors)) unbacked += checkAccessor(accessor, views);
  const budget = gltfUnbackedBudget(fileBytes);
  if (unbacked > budget) throw refusals.gltfUnbacked(unbacked, budget, fileBytes);
}

const list = (value) => (Array.isArray(value) ? value : []);
const isData = (uri) => /^data:/i.test(uri);
const count = (value) => (Number.isSafeInteger(value) && value >= 0 ? value : 0);

// Buffers and images named by a URI that is not data: are files beside the model.
function checkReferences(json) {
  const names = new Set();
  for (const entry of [...list(json.buffers), ...list(json.images)]) {
    const uri = entry?.uri;
    if (typeof uri !== "string" || isData(uri)) continue;
    if (uri.length > MAX_REFERENCE_LENGTH) throw refusals.longReference(uri.length);
    names.add(uri);
  }
  if (names.size > MAX_SIDE_FILES) throw refusals.sideFiles(names.size);
}

// The bytes a buffer holds as far as they can be known before reading it: the GLB's binary chunk
// for its first buffer without a URI, what a data: URI decodes to, or no bound for a file beside
// the model (the parser reads it, and an accessor past its real end fails there).
function bufferBytes(entry, index, binBytes) {
  const declared = count(entry?.byteLength);
  const uri = entry?.uri;
  let holds = Infinity;
  // A meshopt file's buffer of the decoded views holds no bytes: its views count as decoded.
  if (entry?.extensions?.EXT_meshopt_compression?.fallback === true) holds = declared;
  else if (typeof uri !== "string") holds = index === 0 ? binBytes : 0;
  else if (isData(uri)) holds = dataUriBytes(uri);
  if (declared > holds) throw refusals.gltfShortData("a buffer");
  return declared;
}

function dataUriBytes(uri) {
  const comma = uri.indexOf(",");
  if (comma < 0) return 0;
  const body = uri.length - comma - 1;
  return /;base64$/i.test(uri.slice(0, comma)) ? Math.floor((body * 3) / 4) : body;
}

// The bytes a buffer view holds, once it is seen to lie inside its buffer, and the bytes its
// decoder makes of it where it is compressed (meshopt), which no file bytes hold.
function checkView(view, buffers) {
  const length = count(view?.byteLength);
  const fits = (part) => {
    const buffer = buffers[part?.buffer];
    if (buffer !== undefined && count(part?.byteOffset) + count(part?.byteLength) > buffer) {
      throw refusals.gltfShortData("a buffer view");
    }
  };
  fits(view);
  const meshopt = view?.extensions?.EXT_meshopt_compression;
  let decoded = 0;
  if (meshopt !== null && typeof meshopt === "object") {
    fits(meshopt);
    decoded = count(meshopt.count) * count(meshopt.byteStride);
  }
  return { length, stride: count(view?.byteStride), decoded };
}

// Throws when the accessor reaches past the bytes that hold it; answers the bytes it makes that
// no file bytes hold (zeros, or a sparse accessor's copy).
function checkAccessor(accessor, views) {
  const elements = count(accessor?.count);
  const elementBytes =
    (COMPONENTS[accessor?.type] ?? 1) * (COMPONENT_BYTES[accessor?.componentType] ?? 4);
  let unbacked = 0;
  const view = views[accessor?.bufferView];
  if (accessor?.bufferView === undefined) unbacked = elements * elementBytes;
  else if (view !== undefined) {
    fitsView(view, count(accessor?.byteOffset), elements, elementBytes, "an accessor");
  }
  const sparse = accessor?.sparse;
  if (sparse !== undefined && sparse !== null) {
    const entries = count(sparse.count);
    if (entries > elements) throw refusals.gltfShortData("a sparse accessor");
    const indices = views[sparse.indices?.bufferView];
    const values = views[sparse.values?.bufferView];
    const indexBytes = COMPONENT_BYTES[sparse.indices?.componentType] ?? 4;
    const offset = (part) => count(part?.byteOffset);
    if (indices !== undefined) {
      fitsView(indices, offset(sparse.indices), entries, indexBytes, "a sparse accessor");
    }
    if (values !== undefined) {
      fitsView(values, offset(sparse.values), entries, elementBytes, "a sparse accessor");
    }
    unbacked = elements * elementBytes;
  }
  return unbacked;
}

function fitsView(view, offset, elements, elementBytes, what) {
  if (elements === 0) return;
  const stride = view.stride || elementBytes;
  if (offset + stride * (elements - 1) + elementBytes > view.length) {
    throw refusals.gltfShortData(what);
  }
}
