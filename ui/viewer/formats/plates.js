// The plates of a slicer project in the list of parts: each plate is a part of its own that
// shows all its objects where the build places them, followed by those objects' own parts.
import { Group } from "three";
import { standZUp } from "./orientation.js";

// The plates that the build items stand on (objects[i].userData.plate, set by the 3MF reader),
// in plate order, each with copies of its objects as the build places them; null when fewer
// than two plates hold objects, where a plain list says as much.
export function platesOf(objects) {
  const plates = new Map();
  objects.forEach((object, index) => {
    const plate = object.userData.plate;
    if (plate === undefined) return;
    if (!plates.has(plate.number)) plates.set(plate.number, { ...plate, members: [], placed: [] });
    const entry = plates.get(plate.number);
    entry.members.push(index);
    entry.placed.push(object.clone());
  });
  if (plates.size < 2) return null;
  return [...plates.values()].sort((a, b) => a.number - b.number);
}

// The list of parts with each plate's part before its objects' parts; objects on no plate come
// last. `makePart` makes a part of an object root (stats and all).
export function withPlates(parts, plates, makePart) {
  const listed = new Set();
  const list = [];
  for (const plate of plates) {
    const root = new Group();
    root.add(...plate.placed);
    // The plate's readings are in its objects' unit.
    const unit = plate.placed[0]?.userData.unit;
    if (unit !== undefined) root.userData.unit = unit;
    const part = makePart(root);
    standZUp(part.object);
    list.push({ ...part, name: plate.name || `Plate ${plate.number}`, plate: true });
    for (const index of plate.members) {
      list.push({ ...parts[index], onPlate: true });
      listed.add(index);
    }
  }
  parts.forEach((part, index) => listed.has(index) || list.push(part));
  return list;
}
