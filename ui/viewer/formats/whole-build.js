// The whole build of a file of several parts, as one part listed before them: every object where
// the build places it, so that an assembly opens as it was put together, framed and measured as
// one. Choosing one of the parts after it shows that part alone.
import { Group } from "three";
import { standZUp } from "./orientation.js";

// Copies of the build's objects where the build places them; they must be taken before each
// object becomes a part of its own, which moves it to its own origin. The copies share their
// geometries and materials with the parts.
export function placedCopies(objects) {
  return objects.map((object) => object.clone());
}

// The part of the whole build, marked `whole`; `makePart` makes a part of an object root (stats
// and all), as for any other part. A build laid out Z-up (3MF) is stood up as its parts are.
export function wholeBuildPart(placed, makePart, { zUp = true } = {}) {
  const root = new Group();
  root.add(...placed);
  const unit = placed[0]?.userData.unit;
  if (unit !== undefined) root.userData.unit = unit;
  const part = makePart(root);
  if (zUp) standZUp(part.object);
  return { ...part, whole: true };
}
