// The orthographic view follows the perspective camera, which the orbit controls keep driving:
// it looks from the same place in the same direction and shows, at the orbit target's distance,
// exactly the height the perspective view shows there. Switching keeps the model's size on
// screen, and dollying in the orthographic view shrinks the visible height as it would in depth.
import { MathUtils, OrthographicCamera } from "three";

export const PROJECTIONS = Object.freeze(["perspective", "orthographic"]);

// A parallel view shows what lies behind its own position too; this much of the perspective
// camera's far distance is kept on either side, enough for any framed model and the floor grid.
const DEPTH_SHARE = 0.1;

export function createOrthographicTwin() {
  return new OrthographicCamera(-1, 1, 1, -1, -1, 1);
}

// The half height of the perspective view at the target's distance.
export function visibleHalfHeight(perspective, target) {
  const distance = perspective.position.distanceTo(target);
  return distance * Math.tan(MathUtils.degToRad(perspective.fov / 2));
}

export function followPerspective(ortho, perspective, target) {
  const halfHeight = visibleHalfHeight(perspective, target);
  const halfWidth = halfHeight * perspective.aspect;
  const depth = perspective.far * DEPTH_SHARE;
  ortho.left = -halfWidth;
  ortho.right = halfWidth;
  ortho.top = halfHeight;
  ortho.bottom = -halfHeight;
  ortho.near = -depth;
  ortho.far = depth + perspective.position.distanceTo(target);
  ortho.position.copy(perspective.position);
  ortho.quaternion.copy(perspective.quaternion);
  ortho.updateProjectionMatrix();
  ortho.updateMatrixWorld(true);
}
