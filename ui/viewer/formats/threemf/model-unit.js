// The unit a 3MF package declares for its numbers, read from the root model part's "unit"
// attribute (millimetres when it says none, as the format defines), in the short form a reading
// shows: "mm", "cm", "m", "µm", "in", "ft".
import { findModelTarget, isModelPart, parseXml, partLookup } from "./part-names.js";

const SHORT_UNITS = Object.freeze({
  micron: "µm",
  millimeter: "mm",
  centimeter: "cm",
  meter: "m",
  inch: "in",
  foot: "ft",
});
const DEFAULT_UNIT = "millimeter";
// The model element opens a model part; its attributes never run past the first few kilobytes.
const HEAD_BYTES = 4096;

// `entries` maps the package's entry names to their bytes. Returns the short unit, or "" when
// the package declares a unit that 3MF does not know.
export function threeMfUnit(entries) {
  const root = rootModelPart(entries);
  if (root === undefined) return SHORT_UNITS[DEFAULT_UNIT];
  const head = new TextDecoder().decode(entries[root].subarray(0, HEAD_BYTES));
  const model = /<(?:[\w.-]+:)?model\b[^>]*>/.exec(head)?.[0] ?? "";
  const declared = /\sunit\s*=\s*(["'])(.*?)\1/.exec(model)?.[2] ?? DEFAULT_UNIT;
  return Object.hasOwn(SHORT_UNITS, declared) ? SHORT_UNITS[declared] : "";
}

// The part the package's relationships name as its 3D model, else its first model part.
function rootModelPart(entries) {
  const names = Object.keys(entries);
  const relationships = names.find((name) => /^_rels\/\.rels$/i.test(name));
  const target =
    relationships === undefined ? null : findModelTarget(parseXml(entries[relationships]));
  const root = target === null ? null : partLookup(names)(target);
  return root ?? names.find(isModelPart);
}
