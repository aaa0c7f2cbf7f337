// What a model file's name tells: its extension and whether the viewer reads that format.
import { supportedExtensions } from "../formats.js";

// The text after the last dot, so a name without a dot ("stl") counts as its own extension. The
// host's test differs on purpose: it wants "." + extension at the end of the whole path.
export function fileExtension(fileName) {
  return fileName.split(".").pop().toLowerCase();
}

export function isSupportedFile(fileName) {
  return supportedExtensions.includes(fileExtension(fileName));
}
