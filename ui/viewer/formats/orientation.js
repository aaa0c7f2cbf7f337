// 3MF lays a build out on the print bed, the XY plane, with Z up; the scene stands on its Y axis.
// A turn of -90 degrees about X, placed between a part's own object and its content, stands the
// build up: framing resets only the part's object, so it then measures and places the turned
// model, while the geometry (shared between parts) and the stats stay in the file's own axes.
import { Group } from "three";
import { Z_UP_TURN } from "../up-axis.js";

// Moves the content of `object` (a group, as the 3MF parser makes every object) under a turned
// group of its own.
export function standZUp(object) {
  const turned = new Group();
  turned.rotation.x = Z_UP_TURN;
  turned.userData.fileFrame = true;
  if (object.children.length > 0) turned.add(...object.children);
  object.add(turned);
  object.updateMatrixWorld(true);
}

// The node whose own axes are the file's: the turned group when the content was stood up, else
// the part's object itself. Readings in the file's numbers (measurements) are taken in it.
export function fileFrameOf(object) {
  const [only] = object.children;
  return object.children.length === 1 && only.userData.fileFrame === true ? only : object;
}
