// The readings of the inspecting tools as text: lengths, areas and volumes with three decimals, as
// the stats panel writes lengths, followed by the file's unit where it declares one.
import { formatLength } from "../format.js";
import { MEASURING_TEXT, NO_VALUE_TEXT } from "../texts.js";

const withUnit = (number, unit, power = "") => (unit ? `${number} ${unit}${power}` : number);

export function lengthText(value, unit) {
  return withUnit(formatLength(value), unit);
}

// `measures` is { area, volume } or null while it is being worked out.
export function areaText(measures, unit) {
  return measures ? withUnit(formatLength(measures.area), unit, "²") : MEASURING_TEXT;
}

// A mesh that is not closed has no volume.
export function volumeText(measures, unit) {
  if (!measures) return MEASURING_TEXT;
  return measures.volume === null
    ? NO_VALUE_TEXT
    : withUnit(formatLength(measures.volume), unit, "³");
}

// Tells whether keys typed at `element` are text: those stay with the field, and the dialog's
// keys with the dialog.
export function isTypingTarget(element) {
  if (!(element instanceof Element)) return false;
  if (element.closest("[role=dialog], .modal-backdrop, [contenteditable='true']")) return true;
  if (element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) return true;
  const nonText = ["button", "checkbox", "radio", "range", "color", "file", "submit", "reset"];
  return element instanceof HTMLInputElement && !nonText.includes(element.type);
}
