import { describe, expect, it } from "vitest";
import { AnimationClip, Group, Mesh, NumberKeyframeTrack, VectorKeyframeTrack } from "three";
import { createAnimationPlayer } from "../../../viewer/scene/animation.js";

// A model whose box moves along x by one unit a second for 4 seconds ("Slide") and whose second
// animation ("Lift") raises it by 1 in 2 seconds.
function animatedModel() {
  const root = new Group();
  const box = new Mesh();
  box.name = "box";
  root.add(box);
  root.animations = [
    new AnimationClip("Slide", 4, [
      new VectorKeyframeTrack("box.position", [0, 4], [0, 0, 0, 4, 0, 0]),
    ]),
    new AnimationClip("Lift", 2, [new NumberKeyframeTrack("box.position[y]", [0, 2], [0, 1])]),
  ];
  return { root, box };
}

// The player with a clock, frame requests and the draw loop's motion all in the test's hands.
function player() {
  const clock = { ms: 1000 };
  const seen = { requests: 0, states: [] };
  let step = () => false;
  const animation = createAnimationPlayer({
    requestFrame: () => (seen.requests += 1),
    onMotion: (motion) => (step = motion),
    now: () => clock.ms,
  });
  animation.onChange((state) => seen.states.push(state));
  // Lets `ms` pass and runs the draw loop's step, answering whether it asks for the next frame.
  const frame = (ms) => {
    clock.ms += ms;
    return step();
  };
  return { animation, seen, frame };
}

describe("the animation player", () => {
  it("plays the first animation of a shown model, frame by frame", () => {
    const { animation, seen, frame } = player();
    const { root, box } = animatedModel();
    animation.show(root);
    expect(animation.state).toEqual({
      names: ["Slide", "Lift"],
      index: 0,
      playing: true,
      time: 0,
      duration: 4,
    });
    expect(seen.requests).toBe(1);
    expect(frame(50)).toBe(true);
    expect(frame(50)).toBe(true);
    expect(box.position.x).toBeCloseTo(0.1, 6);
    // A long gap between frames (a hidden window) counts as one short step.
    frame(5000);
    expect(animation.state.time).toBeCloseTo(0.2, 6);
  });

  it("rests while paused, and draws one frame for a moved time", () => {
    const { animation, seen, frame } = player();
    const { root, box } = animatedModel();
    animation.show(root);
    frame(100);
    animation.pause();
    expect(frame(100)).toBe(false);
    expect(animation.state).toMatchObject({ playing: false, time: expect.closeTo(0.1, 6) });
    const requests = seen.requests;
    animation.seek(3);
    expect(seen.requests).toBe(requests + 1);
    expect(box.position.x).toBeCloseTo(3, 6);
    expect(frame(100)).toBe(false);
    animation.seek(99);
    expect(animation.state.time).toBe(4);
    animation.play();
    expect(seen.requests).toBe(requests + 3);
    expect(frame(100)).toBe(true);
  });

  it("plays another animation from its start", () => {
    const { animation, frame } = player();
    const { root, box } = animatedModel();
    animation.show(root);
    frame(100);
    animation.select(1);
    expect(animation.state).toMatchObject({ index: 1, time: 0, duration: 2, playing: true });
    frame(100);
    expect(box.position.y).toBeCloseTo(0.05, 6);
    for (const wrong of [-1, 2, 0.5, "1"]) animation.select(wrong);
    expect(animation.state.index).toBe(1);
  });

  it("stops for a model without animations and tells the screen", () => {
    const { animation, seen, frame } = player();
    animation.show(animatedModel().root);
    animation.show(new Group());
    expect(animation.state).toEqual({ names: [], index: 0, playing: false, time: 0, duration: 0 });
    expect(seen.states.at(-1).names).toEqual([]);
    expect(frame(100)).toBe(false);
    for (const call of [
      () => animation.play(),
      () => animation.seek(1),
      () => animation.select(0),
    ]) {
      call();
      expect(animation.state.playing).toBe(false);
    }
  });

  it("keeps playing when the same model is shown again", () => {
    const { animation, frame } = player();
    const { root } = animatedModel();
    animation.show(root);
    frame(100);
    animation.show(root);
    expect(animation.state.time).toBeCloseTo(0.1, 6);
  });
});
