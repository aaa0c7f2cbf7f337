// The standard views: the camera jumps to look at the orbit target from one side of the scene,
// at the distance it had. The sides are the scene's axes, so after a Z-up turn "front" looks at the
// model from its file's -Y side, as CAD programs do.
import { Vector3 } from "three";
import { STANDARD_VIEWS } from "../choices.js";

// The orbit controls keep a drag's inertia and would carry the camera on past the new view; this
// spends what is left of it at once, through the controls' public settings only.
export function settleControls(controls) {
  const damping = controls.enableDamping;
  controls.enableDamping = false;
  controls.update();
  controls.enableDamping = damping;
}

// Moves the camera to the view `name` around `centre` (the model's centre; the controls' target
// when not given), which becomes the orbit target, so a view taken after a pan still shows the
// model in the middle. The camera keeps its distance. Straight above or below, the controls tilt
// the camera by a hair so that "up" on screen stays defined.
export function applyStandardView(name, camera, controls, centre = controls.target) {
  if (!Object.hasOwn(STANDARD_VIEWS, name)) throw new Error(`Unknown view: ${name}`);
  settleControls(controls);
  const direction = new Vector3(...STANDARD_VIEWS[name]).normalize();
  const distance = camera.position.distanceTo(controls.target);
  controls.target.copy(centre);
  camera.position.copy(centre).addScaledVector(direction, distance);
  controls.update();
}
