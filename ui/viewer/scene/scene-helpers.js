// The fixed contents of the view's scene beside the model: the floor grid, the axes and the lights;
// and the depth that see-through surfaces of a model write so that they hide the grid and the axes.
import { AxesHelper, Color, DirectionalLight, GridHelper, HemisphereLight } from "three";

// The grid and the axes are drawn after everything of the model, glass and see-through surfaces
// included: three.js draws see-through things last, and a glass surface shows what was drawn
// before it. Drawn after, and tested against the model's depth, they stay hidden wherever the
// model stands in front of them.
const AFTER_THE_MODEL = 1;

// The helpers in the order they are added after the model group.
export function createSceneHelpers(colors) {
  const grid = new GridHelper(8, 16, new Color(colors.gridCentre), new Color(colors.gridLine));
  const axes = new AxesHelper(2);
  for (const helper of [grid, axes]) {
    // Fully opaque still: among the see-through things only for their place in the order.
    helper.material.transparent = true;
    helper.renderOrder = AFTER_THE_MODEL;
  }
  const sky = new HemisphereLight(0xffffff, 0x20242c, 2.2);
  const key = new DirectionalLight(0xffffff, 2.8);
  key.position.set(4, 6, 5);
  const fill = new DirectionalLight(0xbfd7ff, 1.1);
  fill.position.set(-4, 2, -3);
  return [grid, axes, sky, key, fill];
}

// See-through surfaces hide what is behind them from the view's floor grid and axes, which are
// drawn after the model: the glTF loader lets a blended surface leave the depth buffer alone, so
// it writes its depth here. The surface itself still shows what of the model lies behind it,
// which is drawn before it, back to front.
export function writeSeeThroughDepth(root) {
  root.traverse((node) => {
    const materials = Array.isArray(node.material) ? node.material : [node.material];
    for (const material of materials) {
      if (material?.transparent && !material.depthWrite) material.depthWrite = true;
    }
  });
}
