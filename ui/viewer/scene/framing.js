// Places a model in view: scales it so that its largest dimension is always the same, stands it
// on the floor grid centred over the origin, and puts the camera in front of it, slightly above.
import { Box3, Vector3 } from "three";

const FRAMED_SIZE = 3.8;
const SCALING_GUARD = 1;
const CAMERA_SIZE_GUARD = 2;
const NEAR_RATIO = 1 / 1000;
const NEAR_FLOOR = 0.001;
const FAR_RATIO = 1000;
const FAR_FLOOR = 1000;
const CAMERA_X_FACTOR = 1.35;
const CAMERA_Y_FACTOR = 0.9;
const CAMERA_Y_ABOVE_TARGET = 0.45;
const CAMERA_Z_FACTOR = 1.55;
const TARGET_HEIGHT = 0.5;

// Scales and places `object` (the only child of an untransformed group), then moves the camera and
// the orbit target to look at it. Geometry is never touched, so the model keeps its own units.
// `turn` (radians about X) stands a model of another up axis on the floor; it is measured turned,
// so the framing and the camera figures are those of the turned model.
export function frameObject(object, camera, controls, turn = 0) {
  object.position.set(0, 0, 0);
  object.rotation.set(turn, 0, 0);
  object.scale.set(1, 1, 1);
  object.updateWorldMatrix(true, true);

  const box = new Box3().setFromObject(object);
  const empty = box.isEmpty();
  const center = box.getCenter(new Vector3());
  const size = box.getSize(new Vector3());

  const largest = Math.max(size.x, size.y, size.z);
  const k = FRAMED_SIZE / (largest === 0 ? SCALING_GUARD : largest);
  const scaledHeight = size.y * k;

  // An object without geometry has no lowest point; it stays at floor level so that nothing in
  // the scene becomes infinite.
  const floorOffset = empty ? 0 : -box.min.y * k;
  object.scale.setScalar(k);
  object.position.set(-center.x * k + 0, floorOffset + 0, -center.z * k + 0);
  object.updateWorldMatrix(true, true);

  const scaledLargest = largest * k;
  const h = scaledLargest === 0 ? CAMERA_SIZE_GUARD : scaledLargest;
  const target = new Vector3(0, scaledHeight * TARGET_HEIGHT, 0);

  camera.near = Math.max(h * NEAR_RATIO, NEAR_FLOOR);
  camera.far = Math.max(h * FAR_RATIO, FAR_FLOOR);
  camera.position.set(
    h * CAMERA_X_FACTOR,
    Math.max(h * CAMERA_Y_FACTOR, target.y + h * CAMERA_Y_ABOVE_TARGET),
    h * CAMERA_Z_FACTOR,
  );
  camera.updateProjectionMatrix();

  controls.target.copy(target);
  controls.update();
}
