// The reader of the files beside a model opened from a path.
import { fileExtension } from "../viewer/import.js";
import { createSideFiles } from "../viewer/side-files.js";

// The formats whose files name other files beside them.
const NAMES_SIDE_FILES = new Set(["gltf", "glb", "obj"]);

// Resolves to the side-file reader of the model at `path`, or to undefined for the formats that
// name no such files and when the host offers no route for it (an older host, a folder it could
// not open, a newer model handed out meanwhile).
export async function sideFilesOf(host, fileName, path) {
  if (!path || !NAMES_SIDE_FILES.has(fileExtension(fileName))) return undefined;
  try {
    const route = await host.invoke("side_file_route", { filePath: path });
    return typeof route === "string" ? createSideFiles(route) : undefined;
  } catch {
    return undefined;
  }
}
