// Tells whether the orbit controls are still moving the camera. With damping on, a drag leaves
// motion behind that decays by the damping factor on every update, so the view keeps changing
// for a while after the pointer stops; the frames must keep coming until it has settled.
//
// The controls' own "change" test is too coarse for that: it reports rest while about 1e-3 of a
// radian per frame is still being applied, and the rest of the decay would then add up to a
// visible turn (some ten pixels) that would be lost. Here motion counts until one update moves
// the camera or its target by less than SETTLED_STEP of the viewing distance, from where all that
// is left of the decay adds up to less than a twentieth of a pixel on a 2000-pixel-high view.
import { Vector3 } from "three";

const SETTLED_STEP = 1e-6;

// Returns update(), which updates the controls and returns true while the camera still moves.
export function createOrbitMotion(camera, controls) {
  const position = new Vector3();
  const target = new Vector3();

  return function update() {
    position.copy(camera.position);
    target.copy(controls.target);
    controls.update();
    const distance = camera.position.distanceTo(controls.target);
    const step = Math.max(position.distanceTo(camera.position), target.distanceTo(controls.target));
    // A camera sitting on its target has no scale to measure by; any step at all is motion.
    return distance > 0 ? step > distance * SETTLED_STEP : step > 0;
  };
}
