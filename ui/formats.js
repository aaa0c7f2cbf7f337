// The supported model formats and what the viewer needs to know of each, from the one table that
// the host's format records, the desktop entry and the MIME package are generated from as well
// (formats.json says why each fact is what it is).
import table from "../formats.json" with { type: "json" };

export const supportedExtensions = Object.freeze(table.formats.map((format) => format.extension));

// The extensions in table order, upper case, as the empty screen names them: "A, B, or C".
export const extensionListText = (() => {
  const names = supportedExtensions.map((extension) => extension.toUpperCase());
  return `${names.slice(0, -1).join(", ")}, or ${names.at(-1)}`;
})();

// The names of the formats that fix no up axis, once each and in table order: the user's choice
// of up axis turns their files.
export const freeUpAxisFormatNames = Object.freeze([
  ...new Set(table.formats.filter((format) => !format.upAxis).map((format) => format.name)),
]);

// The text after the last dot, so a name without a dot ("stl") counts as its own extension. The
// host's test differs on purpose: it wants "." + extension at the end of the whole path.
export function fileExtension(fileName) {
  return fileName.split(".").pop().toLowerCase();
}

const FORMATS = new Map(table.formats.map((format) => [format.extension, Object.freeze(format)]));

// The table's record of a file's format, or null when the viewer does not read it.
export function formatOf(fileName) {
  return FORMATS.get(fileExtension(fileName)) ?? null;
}

export function isSupportedFile(fileName) {
  return formatOf(fileName) !== null;
}
