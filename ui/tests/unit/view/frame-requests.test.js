import { describe, expect, it } from "vitest";
import { createFrameRequests } from "../../../viewer/scene/draw-loop.js";

// A clock whose animation frames run only when the test says so.
function manualClock() {
  const callbacks = new Map();
  let nextId = 1;
  return {
    requestAnimationFrame(callback) {
      callbacks.set(nextId, callback);
      return nextId++;
    },
    cancelAnimationFrame(id) {
      callbacks.delete(id);
    },
    get waiting() {
      return callbacks.size;
    },
    // Runs the frames asked for so far, as the browser does on its next animation frame.
    tick() {
      const due = [...callbacks.values()];
      callbacks.clear();
      for (const callback of due) callback();
    },
  };
}

// Counts draws; the draw asks for another frame while `more` says so.
function counted(more = () => false) {
  const counter = { draws: 0 };
  counter.draw = () => {
    counter.draws += 1;
    return more(counter.draws);
  };
  return counter;
}

describe("createFrameRequests", () => {
  // What the test does between frames (r: request, t: tick, s: stop) and the draws it sees.
  const CASES = [
    ["nothing asked, nothing drawn", "ttt", 0],
    ["one request, one frame", "rttt", 1],
    ["requests before a frame share it", "rrrtt", 1],
    ["a request after a frame gets a new one", "rtrt", 2],
    ["a request on a stopped loop draws nothing", "srt", 0],
    ["stop cancels the frame asked for", "rst", 0],
  ];

  it.each(CASES)("%s", (_, steps, draws) => {
    const clock = manualClock();
    const counter = counted();
    const frames = createFrameRequests(counter.draw, clock);
    const actions = { r: frames.request, t: clock.tick, s: frames.stop };
    for (const step of steps) actions[step]();
    expect(counter.draws).toBe(draws);
    expect(frames.pending).toBe(0);
  });

  it("keeps drawing while the frame asks for more, then stops", () => {
    const clock = manualClock();
    const counter = counted((draws) => draws < 4);
    const frames = createFrameRequests(counter.draw, clock);
    frames.request();
    expect(frames.pending).not.toBe(0);
    for (let i = 0; i < 10; i += 1) clock.tick();
    expect(counter.draws).toBe(4);
    expect(clock.waiting).toBe(0);
    expect(frames.pending).toBe(0);
  });

  it("a loop stopped from inside its frame asks for no further one", () => {
    const clock = manualClock();
    let frames;
    const counter = counted(() => {
      frames.stop();
      return true;
    });
    frames = createFrameRequests(counter.draw, clock);
    frames.request();
    clock.tick();
    clock.tick();
    expect(counter.draws).toBe(1);
    expect(clock.waiting).toBe(0);
  });
});
