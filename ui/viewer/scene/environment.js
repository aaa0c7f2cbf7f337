// The light that a model's own PBR materials reflect: a room generated in code and prefiltered once
// for the renderer, made the first time such a model is shown. Metal reflects nothing but its
// surroundings, so without it a metallic glTF model is drawn black; clear coats and transmissive
// materials show their surroundings too. Every other material keeps the view's lights alone and
// its look: the room's light added to a plain painted surface would only wash it out, and the
// formats that get the viewer's default material are never given it.
import { PMREMGenerator } from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { AUTHORED_MATERIALS } from "../formats/default-material.js";

export function reflectsSurroundings(material) {
  return (
    material?.isMeshStandardMaterial === true &&
    (material.metalness > 0 || material.clearcoat > 0 || material.transmission > 0)
  );
}

// The materials of `part` (one of the viewer's parts) that reflect their surroundings get the
// room as their environment map.
export function createEnvironment(renderer) {
  let texture = null;

  function make() {
    const generator = new PMREMGenerator(renderer);
    const room = new RoomEnvironment();
    try {
      return generator.fromScene(room, 0.04).texture;
    } finally {
      room.dispose();
      generator.dispose();
    }
  }

  return {
    show(part) {
      const object = part?.object;
      if (object?.userData?.[AUTHORED_MATERIALS] !== true) return;
      object.traverse((node) => {
        if (!node.isMesh) return;
        for (const material of [node.material].flat()) {
          if (!reflectsSurroundings(material) || material.envMap) continue;
          texture ??= make();
          material.envMap = texture;
          material.needsUpdate = true;
        }
      });
    },
    dispose() {
      texture?.dispose();
      texture = null;
    },
  };
}
