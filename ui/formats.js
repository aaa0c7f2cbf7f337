// The supported model formats, from the one table that the host's extension list, the desktop
// entry and the MIME package are generated from as well.
import table from "../formats.json";

export const supportedExtensions = Object.freeze(table.formats.map((format) => format.extension));

// The extensions in table order, upper case, as the empty screen names them: "A, B, or C".
export const extensionListText = (() => {
  const names = supportedExtensions.map((extension) => extension.toUpperCase());
  return `${names.slice(0, -1).join(", ")}, or ${names.at(-1)}`;
})();
