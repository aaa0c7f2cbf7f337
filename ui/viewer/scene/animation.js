// The animations of the shown model: its first one plays as soon as it is shown; the screen may
// pause it, choose another or move it to a time. While one plays the draw loop draws every frame;
// paused, the view rests and draws only what a change of time asks for.
import { AnimationMixer } from "three";

// A frame's step is at most this long: after a pause of the page's frames (a hidden window) the
// animation goes on from where it was instead of jumping.
const LONGEST_STEP_SECONDS = 0.1;

// `requestFrame()` asks for a frame; `onMotion(step)` (the draw loop's) runs `step` before each
// draw; `now()` gives the time in milliseconds.
export function createAnimationPlayer({ requestFrame, onMotion, now = () => performance.now() }) {
  let root = null;
  let mixer = null;
  let clips = [];
  let action = null;
  let index = 0;
  let playing = false;
  let last = 0;
  const listeners = new Set();

  const state = () => ({
    names: clips.map((clip, i) => clip.name || `Animation ${i + 1}`),
    index,
    playing,
    time: action?.time ?? 0,
    duration: clips[index]?.duration ?? 0,
  });
  const changed = () => {
    const current = state();
    for (const listener of listeners) listener(current);
  };

  onMotion(() => {
    if (!playing || !mixer) return false;
    const time = now();
    mixer.update(Math.min(Math.max(time - last, 0) / 1000, LONGEST_STEP_SECONDS));
    last = time;
    changed();
    return true;
  });

  function release() {
    if (mixer) {
      mixer.stopAllAction();
      mixer.uncacheRoot(root);
    }
    root = mixer = action = null;
    clips = [];
    index = 0;
    playing = false;
  }

  function select(chosen) {
    if (!mixer || !Number.isInteger(chosen) || chosen < 0 || chosen >= clips.length) return;
    action?.stop();
    index = chosen;
    action = mixer.clipAction(clips[index]).reset().play();
    mixer.update(0);
    last = now();
    requestFrame();
    changed();
  }

  return {
    get state() {
      return state();
    },
    // Starts the first animation of `object` (a shown part's), or stops what played.
    show(object) {
      if (object === root) return;
      release();
      const found = object?.animations ?? [];
      if (found.length > 0) {
        root = object;
        clips = found;
        mixer = new AnimationMixer(object);
        playing = true;
        select(0);
      } else {
        changed();
      }
    },
    play() {
      if (!action || playing) return;
      playing = true;
      last = now();
      requestFrame();
      changed();
    },
    pause() {
      if (!playing) return;
      playing = false;
      changed();
    },
    select,
    // Moves the animation to `seconds` from its start, within its length.
    seek(seconds) {
      if (!action || !Number.isFinite(seconds)) return;
      action.time = Math.min(Math.max(seconds, 0), clips[index].duration);
      mixer.update(0);
      last = now();
      requestFrame();
      changed();
    },
    // `listener(state)` hears every change: a step of the playing animation, a pause, a choice.
    onChange(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      release();
      listeners.clear();
    },
  };
}
