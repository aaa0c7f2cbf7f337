// How much a model file may make the viewer build, and the texts that refuse a file past a limit.
// A few kilobytes of hostile 3MF can otherwise ask for gigabytes (a zip entry that inflates
// without end, components that double at every level, a build listing one object 100,000 times),
// and the page would take the whole machine down before any parser reported an error.

import { formatSize } from "../format.js";
import { formatOf } from "../formats.js";

// Unzipped bytes of a 3MF package, in all: the format table's unzip limit, which the thumbnailer
// keeps too (formats.json says why its figures are what they are).
const UNZIP = formatOf("package.3mf").unzip;
export const UNZIP_FLOOR_BYTES = UNZIP.floorBytes;
export const UNZIP_CAP_BYTES = UNZIP.capBytes;

// Items of a 3MF build. Every item becomes an entry of the model list with its own stats; at
// 100,000 items a 6 KB file took 2.9 GB, and no print plate or assembly needs a list this long.
export const MAX_BUILD_ITEMS = 10_000;

// Object copies the 3MF parser makes: every object once, and every component and build item
// again as a copy of the object it names, down to the last level. Each copy costs a few KB of
// scene nodes and a draw call; 100,000 stays within a few hundred MB and keeps the view usable,
// where objects that hold the next one twice over 40 levels would ask for 2^40 copies.
export const MAX_OBJECT_COPIES = 100_000;

// Triangles of a 3MF build once its components and items are expanded: copies share their
// geometry, but each copy is drawn, and 50 million triangles is already several seconds a frame
// in a software renderer.
export const MAX_BUILD_TRIANGLES = 50_000_000;

// Codes of slicer paint data (one hex digit each) in a 3MF package. Every code can become a
// painted piece of a triangle with its own three corners and colours (72 bytes to draw), so
// this bounds the painted geometry near 600 MB; a heavily painted print of a few hundred
// thousand triangles holds a few million.
export const MAX_PAINT_CODES = 8_000_000;

// Levels of XML elements nested in one another. A 3MF model part needs six, a slicer's settings
// four; a few kilobytes of elements nested a hundred thousand deep overflow the stack of the
// page's XML parser and end the page's process. 256 is also where common XML parsers stop.
export const MAX_XML_DEPTH = 256;

// Plates of a slicer project. Slicers offer a few dozen; a project listing a million took 50 s
// and 6 GB to read.
export const MAX_PLATES = 1_000;

// Files a model may name beside itself (glTF buffers and images, OBJ material libraries and
// their textures), each asked of the host once: a large assembly names a few hundred, while a
// file naming many thousands would keep the page asking for minutes.
export const MAX_SIDE_FILES = 1_000;

// Characters of one side-file reference: longer than any path the system can open (4096 bytes
// on Linux), where a name of megabytes would travel to the host and back into the status line.
export const MAX_REFERENCE_LENGTH = 4_096;

// Bytes of glTF accessors that the file's bytes do not hold: an accessor without a buffer view
// is made of zeros, and a sparse one is copied before its values are put in. Their counts are
// declared, so a tiny file can ask for gigabytes; the budget follows the file's size as the
// unzip budget does, with a floor for small honest files that use them.
const GLTF_UNBACKED_RATIO = 64;
const GLTF_UNBACKED_FLOOR_BYTES = 64_000_000;
const GLTF_UNBACKED_CAP_BYTES = 1_000_000_000;

// Bytes of arrays an FBX file declares (vertices, indices, normals and the like, compressed or
// not): the loader makes each of them in full, so a few kilobytes of compressed arrays could ask
// for gigabytes. The budget follows the file's size with the figures of the glTF data above.
export const fbxArrayBudget = (fileBytes) => gltfUnbackedBudget(fileBytes);

// Levels of FBX records nested in one another. Exporters nest six at most (a geometry's layer
// element's array inside the objects); the loader reads the levels by recursion, so records nested
// thousands deep would end in a stack overflow.
export const MAX_FBX_DEPTH = 64;

// Corners of one OBJ face. The face becomes a fan of triangles around its first corner; a
// polygon of a few hundred corners is already unusual, and one of 200,000 kept the page busy
// for minutes.
export const MAX_FACE_CORNERS = 65_536;

// The unzip limit for a package of `packageBytes` bytes.
export function unzipBudget(packageBytes) {
  return Math.min(Math.max(packageBytes * UNZIP.ratio, UNZIP_FLOOR_BYTES), UNZIP_CAP_BYTES);
}

// The limit of glTF accessor bytes that a file of `fileBytes` bytes does not hold.
export function gltfUnbackedBudget(fileBytes) {
  return Math.min(
    Math.max(fileBytes * GLTF_UNBACKED_RATIO, GLTF_UNBACKED_FLOOR_BYTES),
    GLTF_UNBACKED_CAP_BYTES,
  );
}

// A reference as a message quotes it: a name of megabytes would fill the status line.
const QUOTED_REFERENCE_LENGTH = 80;
export function quotedReference(reference) {
  const text = String(reference);
  return text.length <= QUOTED_REFERENCE_LENGTH
    ? text
    : `${text.slice(0, QUOTED_REFERENCE_LENGTH - 1)}…`;
}

const count = (value) => new Intl.NumberFormat("en-US").format(value);

// A refusal names its limit in the text the user sees; its name tells the screen that the text
// is the whole story (no advice about unreadable package structures).
export class ModelRefusal extends Error {
  constructor(message) {
    super(message);
    this.name = "ModelRefusal";
  }
}

export function isModelRefusal(error) {
  return error?.name === "ModelRefusal";
}

export const refusals = {
  unzip: (budget, packageBytes) =>
    new ModelRefusal(
      `The 3MF package unpacks to more than ${formatSize(budget)}, the most this viewer unpacks ` +
        `from a file of ${formatSize(packageBytes)}, so it cannot be shown.`,
    ),
  unzipPastDeclared: () =>
    new ModelRefusal(
      "The 3MF package holds an entry that unpacks to more than the size it declares, so it " +
        "cannot be shown.",
    ),
  documentType: () =>
    new ModelRefusal(
      "The 3MF package holds a document type declaration (DOCTYPE), which 3MF files may not " +
        "contain, so it cannot be shown.",
    ),
  buildItems: (items) =>
    new ModelRefusal(
      `The 3MF build lists ${count(items)} items, more than the ${count(MAX_BUILD_ITEMS)} this ` +
        "viewer shows, so it cannot be shown.",
    ),
  objectCopies: (copies) =>
    new ModelRefusal(
      `The 3MF package places ${count(copies)} copies of its objects, more than the ` +
        `${count(MAX_OBJECT_COPIES)} this viewer builds, so it cannot be shown.`,
    ),
  paintCodes: (codes) =>
    new ModelRefusal(
      `The 3MF paint data holds ${count(codes)} codes, more than the ` +
        `${count(MAX_PAINT_CODES)} this viewer draws, so it cannot be shown.`,
    ),
  xmlDepth: () =>
    new ModelRefusal(
      `The 3MF package nests its XML elements more than ${count(MAX_XML_DEPTH)} levels deep, ` +
        "so it cannot be shown.",
    ),
  plates: (plates) =>
    new ModelRefusal(
      `The slicer project lists ${count(plates)} plates, more than the ${count(MAX_PLATES)} ` +
        "this viewer shows, so it cannot be shown.",
    ),
  sideFiles: (files) =>
    new ModelRefusal(
      `The model names ${count(files)} files beside itself, more than the ` +
        `${count(MAX_SIDE_FILES)} this viewer reads, so it cannot be shown.`,
    ),
  longReference: (length) =>
    new ModelRefusal(
      `The model names a file beside itself with a name of ${count(length)} characters, more ` +
        `than the ${count(MAX_REFERENCE_LENGTH)} a file name may have, so it cannot be shown.`,
    ),
  gltfShortData: (what) =>
    new ModelRefusal(
      `The glTF file declares ${what} larger than the data it holds, so it cannot be shown.`,
    ),
  gltfUnbacked: (bytes, budget, fileBytes) =>
    new ModelRefusal(
      `The glTF file declares ${formatSize(bytes)} of data that it does not hold, more than the ` +
        `${formatSize(budget)} this viewer makes for a file of ${formatSize(fileBytes)}, so it cannot be shown.`,
    ),
  faceCorners: (corners, format = "OBJ") =>
    new ModelRefusal(
      `The ${format} file has a face of ${count(corners)} corners, more than the ` +
        `${count(MAX_FACE_CORNERS)} this viewer reads, so it cannot be shown.`,
    ),
  fbxArrays: (bytes, budget, fileBytes) =>
    new ModelRefusal(
      `The FBX file declares ${formatSize(bytes)} of arrays, more than the ` +
        `${formatSize(budget)} this viewer makes for a file of ${formatSize(fileBytes)}, so it cannot be shown.`,
    ),
  fbxPastDeclared: () =>
    new ModelRefusal(
      "The FBX file holds an array that unpacks to more than the size it declares, so it " +
        "cannot be shown.",
    ),
  fbxDepth: () =>
    new ModelRefusal(
      `The FBX file nests its records more than ${count(MAX_FBX_DEPTH)} levels deep, so it ` +
        "cannot be shown.",
    ),
  buildTriangles: (triangles) =>
    new ModelRefusal(
      `The 3MF build holds ${count(triangles)} triangles, more than the ` +
        `${count(MAX_BUILD_TRIANGLES)} this viewer shows, so it cannot be shown.`,
    ),
};
