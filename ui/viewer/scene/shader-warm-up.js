// The shader programs of the default materials, built while the view still waits for its first
// file: on a software renderer their build takes a good share of the first frame that shows a
// model. A mesh of one point (nothing to rasterise, so nothing shows) carries each material
// through a draw of the view, which builds its program for the scene's lights and the view's
// drawing state exactly as a model's draw would. three.js keeps a program while a material uses
// it, so the materials stay as long as the view (its renderer's disposal releases the programs).
//
// When the model is in the scene by the view's first draw (a small launch file that came before
// the 3D engine), that draw builds the model's own program only, and the others are built in a
// frame of their own after it: the first frame with the model builds no program it does not use.
import { BufferAttribute, BufferGeometry, Group, Mesh } from "three";
import { createDefaultMaterial } from "../formats/default-material.js";

// Returns the draw to call in place of `draw` (a draw of `scene`): the first one draws the meshes
// in the scene too, the next ones are `draw` alone. `hasModel()` tells whether a model is in the
// scene; `requestFrame()` asks for a frame when the meshes wait for one of their own.
export function createShaderWarmUp(scene, draw, { hasModel = () => false, requestFrame } = {}) {
  const group = new Group();
  // Flat faces come without normals (STL, OBJ), smooth ones with them (PLY, glTF's default).
  for (const flatShading of [true, false]) {
    const geometry = new BufferGeometry();
    for (const name of flatShading ? ["position"] : ["position", "normal"]) {
      geometry.setAttribute(name, new BufferAttribute(new Float32Array(9), 3));
    }
    const mesh = new Mesh(geometry, createDefaultMaterial({ flatShading }));
    mesh.frustumCulled = false;
    group.add(mesh);
  }
  let done = false;
  let deferred = false;
  return function drawScene() {
    if (done) return draw();
    if (!deferred && requestFrame && hasModel()) {
      deferred = true;
      const drawn = draw();
      // After this frame has gone to the screen, not inside it.
      setTimeout(requestFrame, 0);
      return drawn;
    }
    done = true;
    scene.add(group);
    try {
      return draw();
    } finally {
      scene.remove(group);
      // Their buffers are of no further use; the programs stay with the materials.
      for (const mesh of group.children) mesh.geometry.dispose();
    }
  };
}
