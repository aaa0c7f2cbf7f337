// See-through surfaces hide what is behind them from the view's floor grid and axes, which are
// drawn after the model (scene-helpers.js): the glTF loader lets a blended surface leave the depth
// buffer alone, so it writes its depth here. The surface itself still shows what of the model
// lies behind it, which is drawn before it, back to front.
export function writeSeeThroughDepth(root) {
  root.traverse((node) => {
    const materials = Array.isArray(node.material) ? node.material : [node.material];
    for (const material of materials) {
      if (material?.transparent && !material.depthWrite) material.depthWrite = true;
    }
  });
}
