// The material a model gets where its file carries none of its own.
import { MeshStandardMaterial } from "three";

export const DEFAULT_COLOR = 0xb7c7d8;

// The key of a model's user data that marks it as drawn in the PBR materials its file authors,
// which the view lights with an environment as well (see scene/environment.js).
export const AUTHORED_MATERIALS = "authoredMaterials";

// A geometry whose faces are all drawn flat needs no normals of its own: with `flatShading` the
// shader takes each face's normal from its positions, the same normal a per-face array would hold.
export function createDefaultMaterial({ flatShading = false } = {}) {
  return new MeshStandardMaterial({
    color: DEFAULT_COLOR,
    roughness: 0.56,
    metalness: 0.08,
    flatShading,
  });
}

// The default material for `geometry`: faces drawn flat where the geometry carries no normals.
export function defaultMaterialFor(geometry) {
  return createDefaultMaterial({ flatShading: !geometry.hasAttribute("normal") });
}
