// The light that a model's own PBR materials reflect: a room generated in code and prefiltered once
// for the renderer, made the first time such a model is shown. Metal reflects nothing but its
// surroundings, so without it a metallic glTF model is drawn black; the formats that get the
// viewer's default material keep the view's lights alone and their look.
import { PMREMGenerator } from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { AUTHORED_MATERIALS } from "../formats/default-material.js";

// `scene` gets the environment while a model whose materials are authored is shown.
export function createEnvironment(renderer, scene) {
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
    // Lights the scene for `part` (one of the viewer's parts).
    show(part) {
      const wanted = part?.object?.userData?.[AUTHORED_MATERIALS] === true;
      if (wanted) texture ??= make();
      scene.environment = wanted ? texture : null;
    },
    dispose() {
      scene.environment = null;
      texture?.dispose();
      texture = null;
    },
  };
}
