// The supported model formats, from the one table that the host's extension list, the desktop
// entry and the MIME package are generated from as well.
import table from "../formats.json";

export const supportedExtensions = Object.freeze(table.formats.map((format) => format.extension));

// "STL, OBJ, 3MF, PLY, GLTF, or GLB": the extensions in table order, as the empty screen names them.
export const extensionListText = (() => {
  const names = supportedExtensions.map((extension) => extension.toUpperCase());
  return `${names.slice(0, -1).join(", ")}, or ${names.at(-1)}`;
})();
