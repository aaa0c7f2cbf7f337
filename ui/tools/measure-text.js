// The readings of the inspecting tools as text: lengths, areas and volumes with three decimals, as
// the stats panel writes lengths, followed by the file's unit where it declares one.
import { formatLength } from "../format.js";
import { MEASURING_TEXT, NO_VALUE_TEXT } from "../texts.js";

const withUnit = (number, unit, power = "") => (unit ? `${number} ${unit}${power}` : number);

export function lengthText(value, unit) {
  return withUnit(formatLength(value), unit);
}

// `measures` is { area, volume } or null while it is being worked out. A point cloud has no area.
export function areaText(measures, unit) {
  if (!measures) return MEASURING_TEXT;
  return measures.area === null ? NO_VALUE_TEXT : withUnit(formatLength(measures.area), unit, "²");
}

// A mesh that is not closed has no volume.
export function volumeText(measures, unit) {
  if (!measures) return MEASURING_TEXT;
  return measures.volume === null
    ? NO_VALUE_TEXT
    : withUnit(formatLength(measures.volume), unit, "³");
}
