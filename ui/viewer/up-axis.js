// Which way is up in a model file. 3MF lays a build out Z-up and glTF stands Y-up, by their own
// definitions (the format table's upAxis); STL, OBJ and PLY say nothing, so the user's choice
// holds for them. A 3MF part is
// already turned inside (orientation.js); the other formats are turned, when asked, by the turn
// framing gives the part's own object, so the geometry and the stats keep the file's axes.
import { formatOf } from "../formats.js";

// The turn about X that stands a Z-up model upright in the view's Y-up world.
export const Z_UP_TURN = -Math.PI / 2;

export const UP_AXES = Object.freeze(["y", "z"]);

// The up axis a file's format fixes, or null when the user's choice holds.
export function fixedUpAxis(fileName) {
  return formatOf(fileName)?.upAxis ?? null;
}

// The up axis a file is shown with under the user's `chosen` axis.
export function shownUpAxis(fileName, chosen) {
  return fixedUpAxis(fileName) ?? chosen;
}

// The turn about X that framing gives a part's object.
export function partTurn(fileName, chosen) {
  if (fixedUpAxis(fileName) !== null) return 0;
  return chosen === "z" ? Z_UP_TURN : 0;
}
