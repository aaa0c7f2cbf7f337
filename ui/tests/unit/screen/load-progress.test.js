// The status line's progress bar: what share of a load each stage fills, that only a load running
// longer than SHOW_AFTER_MS shows it, and which of the screen's flows feed it.
import { describe, expect, it } from "vitest";
import { LoadProgress, SHOW_AFTER_MS } from "../../../screen/flows/load-progress.svelte.js";
import { LOADING_STATUS, READY_STATUS } from "../../../texts.js";
import {
  deferred,
  fakeHost,
  fakeViewer,
  record,
  routed,
  settle,
  startScreen,
  stats,
} from "../fixtures/screen-fakes.js";

// Timers that run only when the test says so.
function fakeTimers() {
  const waiting = new Map();
  let nextId = 1;
  return {
    setTimeout(run, ms) {
      waiting.set(nextId, { run, ms });
      return nextId++;
    },
    clearTimeout(id) {
      waiting.delete(id);
    },
    get delays() {
      return [...waiting.values()].map((timer) => timer.ms);
    },
    runAll() {
      const due = [...waiting.values()];
      waiting.clear();
      for (const timer of due) timer.run();
    },
  };
}

const bar = (progress) => ({ shown: progress.shown, share: Number(progress.share.toFixed(3)) });

describe("LoadProgress", () => {
  it.each([
    ["half the transfer", (p) => p.transferred(0.5), 0.3],
    ["the whole transfer", (p) => p.transferred(1), 0.6],
    ["the bytes decoded", (p) => p.decoded(), 0.7],
    ["the parse reported at 0.8", (p) => p.parsed(0.8), 0.94],
    ["the whole parse", (p) => p.parsed(1), 1],
  ])("fills its share for %s, and shows only once the delay has passed", (_, step, share) => {
    const timers = fakeTimers();
    const progress = new LoadProgress({ timers });
    step(progress);
    expect(bar(progress)).toEqual({ shown: false, share });
    expect(timers.delays).toEqual([SHOW_AFTER_MS]);
    timers.runAll();
    expect(bar(progress)).toEqual({ shown: true, share });
  });

  it("never goes back within a load, starts one timer, and starts over after its end", () => {
    const timers = fakeTimers();
    const progress = new LoadProgress({ timers });
    progress.transferred(0.5);
    progress.decoded();
    progress.transferred(0.9);
    expect(timers.delays).toEqual([SHOW_AFTER_MS]);
    expect(bar(progress)).toEqual({ shown: false, share: 0.7 });
    timers.runAll();
    progress.end();
    expect(bar(progress)).toEqual({ shown: false, share: 0 });
    progress.transferred(0.25);
    expect(bar(progress)).toEqual({ shown: false, share: 0.15 });
    // A load that ends before the delay never shows the bar.
    progress.end();
    expect(timers.delays).toEqual([]);
    expect(bar(progress)).toEqual({ shown: false, share: 0 });
  });
});

describe("the screen's loads and the bar", () => {
  function start({ answers = {}, hold = true } = {}) {
    const timers = fakeTimers();
    const host = fakeHost(answers);
    const viewer = fakeViewer({ hold });
    const { screen } = startScreen({
      host,
      viewer,
      loadProgress: new LoadProgress({ timers }),
    });
    return { screen, host, viewer, timers };
  }

  it("follows a file opened by path through its fetch and its parse, then goes", async () => {
    const answer = deferred();
    const { screen, viewer, timers } = start({ answers: { read_model_path: answer } });
    await settle();
    const opening = screen.openPath("/m/big.stl");
    await settle();
    answer.resolve(routed("big.stl"));
    await settle();
    // Nothing of the file has come yet.
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
    viewer.loads[0].onReceived(0.5);
    timers.runAll();
    expect(bar(screen.loadProgress)).toEqual({ shown: true, share: 0.3 });
    viewer.loads[0].onReceived(1);
    expect(bar(screen.loadProgress)).toEqual({ shown: true, share: 0.7 });
    viewer.loads[0].onProgress(0.8);
    expect(bar(screen.loadProgress)).toEqual({ shown: true, share: 0.94 });
    // The status text says what it always says.
    expect(screen.statusText).toBe(LOADING_STATUS);
    viewer.loads[0].resolve([{ name: "big", stats: stats(36) }]);
    await opening;
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
    expect(screen.statusText).toBe(READY_STATUS);
  });

  it("follows the launch file's fetch into its parse", async () => {
    const { screen, viewer, timers } = start({ answers: { get_launch_model: routed("big.stl") } });
    await settle();
    viewer.loads[0].onReceived(1);
    timers.runAll();
    expect(bar(screen.loadProgress)).toEqual({ shown: true, share: 0.7 });
    viewer.loads[0].resolve([]);
    await settle();
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
  });

  it("fills the decoded share at once for bytes that came in the answer", async () => {
    const { screen, timers } = start({ answers: { read_model_path: record("a.stl") } });
    await settle();
    screen.openPath("/m/a.stl");
    await settle();
    timers.runAll();
    expect(bar(screen.loadProgress)).toEqual({ shown: true, share: 0.7 });
  });

  it("shows nothing while the open dialog is up", async () => {
    const answer = deferred();
    const { screen, timers } = start({ answers: { open_model_file: answer } });
    await settle();
    screen.openFromDialog();
    await settle();
    timers.runAll();
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
    answer.resolve(null);
    await settle();
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
  });

  it("starts over when a newer load takes the place of one under way", async () => {
    const { screen, viewer, timers } = start({
      answers: { read_model_path: routed("a.stl") },
    });
    await settle();
    screen.openPath("/m/a.stl");
    await settle();
    viewer.loads[0].onProgress(0.8);
    timers.runAll();
    expect(bar(screen.loadProgress)).toEqual({ shown: true, share: 0.94 });
    screen.openPath("/m/b.stl");
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
    // The older load's fetch and parse are no longer heard.
    viewer.loads[0].onProgress(1);
    viewer.loads[0].onReceived(1);
    expect(bar(screen.loadProgress)).toEqual({ shown: false, share: 0 });
    await settle();
    viewer.loads[1].onReceived(0.5);
    expect(bar(screen.loadProgress).share).toBe(0.3);
  });
});
