// The inspecting tools' state with a fake viewer and fake tools: what a new part resets, and how
// the area and volume of a part that is no longer shown are dropped.
import { describe, expect, it } from "vitest";
import { InspectState } from "../../../tools/inspect-state.svelte.js";
import { areaText, volumeText } from "../../../tools/measure-text.js";
import { deferred, settle } from "../fixtures/screen-fakes.js";

function fakeViewer() {
  const listeners = new Set();
  return {
    shownPart: undefined,
    onPartShown: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    show(part) {
      this.shownPart = part;
      for (const listener of listeners) listener(part);
    },
    get listening() {
      return listeners.size;
    },
  };
}

function setUp() {
  const viewer = fakeViewer();
  const calls = [];
  const section = {
    show: (object, settings) => calls.push(["section show", object.name, settings]),
    hide: () => calls.push(["section hide"]),
    reset: () => calls.push(["section reset"]),
    dispose: () => calls.push(["section dispose"]),
  };
  let report;
  const measure = {
    start: (object) => calls.push(["measure start", object.name]),
    stop: () => calls.push(["measure stop"]),
    clear: () => calls.push(["measure clear"]),
    dispose: () => calls.push(["measure dispose"]),
  };
  const measuring = [];
  const inspect = new InspectState({
    viewer,
    createSection: () => section,
    createMeasureTool: (_, onChange) => ((report = onChange), measure),
    measurePart: (object, { signal }) => {
      const answer = deferred();
      measuring.push({ name: object.name, answer, signal });
      return answer.promise;
    },
  });
  const part = (name, unit) => ({ object: { name, userData: unit ? { unit } : {} } });
  return { viewer, inspect, calls, measuring, part, report: (reading) => report(reading) };
}

describe("inspect state", () => {
  it("passes the section's settings to the tool and hides it when turned off", () => {
    const { viewer, inspect, calls, part } = setUp();
    viewer.show(part("cube"));
    calls.length = 0;
    inspect.toggleSection();
    inspect.setSectionAxis("x");
    inspect.setSectionFraction(0.25);
    inspect.flipSection();
    inspect.toggleSection();
    expect(calls).toEqual([
      ["section show", "cube", { axis: "y", fraction: 0.5, flipped: false }],
      ["section show", "cube", { axis: "x", fraction: 0.5, flipped: false }],
      ["section show", "cube", { axis: "x", fraction: 0.25, flipped: false }],
      ["section show", "cube", { axis: "x", fraction: 0.25, flipped: true }],
      ["section hide"],
    ]);
  });

  it("does nothing to the view before a part is shown", () => {
    const { inspect, calls } = setUp();
    inspect.toggleSection();
    inspect.toggleMeasure();
    expect(calls).toEqual([["section hide"], ["measure stop"]]);
  });

  it("turns both tools off, clears the measurement and takes the new unit when another part is shown", () => {
    const { viewer, inspect, calls, part, report } = setUp();
    viewer.show(part("cube"));
    inspect.toggleSection();
    inspect.flipSection();
    inspect.toggleMeasure();
    report({ points: [{ x: 0, y: 0, z: 0 }] });
    expect(inspect.measurement).not.toBeNull();
    calls.length = 0;

    viewer.show(part("plate", "mm"));
    expect(calls).toEqual([["section reset"], ["measure stop"]]);
    expect([inspect.sectionOn, inspect.sectionFlipped, inspect.measureOn]).toEqual([
      false,
      false,
      false,
    ]);
    expect([inspect.measurement, inspect.unit]).toEqual([null, "mm"]);
  });

  it("clears a measurement on Escape only when there is one", () => {
    const { viewer, inspect, part, report } = setUp();
    viewer.show(part("cube"));
    inspect.toggleMeasure();
    expect(inspect.clearMeasurement()).toBe(false);
    report({ points: [{ x: 0, y: 0, z: 0 }] });
    expect(inspect.clearMeasurement()).toBe(true);
    expect(inspect.measurement).toBeNull();
    expect(inspect.measureOn).toBe(true);
  });

  it("keeps only the area and volume of the part on screen", async () => {
    const { viewer, inspect, measuring, part } = setUp();
    viewer.show(part("first"));
    viewer.show(part("second"));
    expect(measuring[0].signal.aborted).toBe(true);
    measuring[1].answer.resolve({ area: 6, volume: 1 });
    measuring[0].answer.resolve({ area: 99, volume: 99 });
    await settle();
    expect(inspect.partMeasures).toEqual({ area: 6, volume: 1 });
  });

  it("shows why the area and volume could not be worked out", async () => {
    const { viewer, inspect, measuring, part } = setUp();
    viewer.show(part("cube"));
    measuring[0].answer.reject(new Error("The measuring worker failed to start."));
    await settle();
    expect([inspect.partMeasures, inspect.partMeasuresError]).toEqual([
      null,
      "The measuring worker failed to start.",
    ]);
  });

  it("stops listening to the viewer when disposed", () => {
    const { viewer, inspect, calls } = setUp();
    inspect.dispose();
    expect(viewer.listening).toBe(0);
    expect(calls).toEqual([["section dispose"], ["measure dispose"]]);
  });
});

describe("reading texts", () => {
  it.each([
    [{ area: 6, volume: 1 }, "", "6.000", "1.000"],
    [{ area: 700, volume: 1000 }, "mm", "700.000 mm²", "1000.000 mm³"],
    [{ area: 5, volume: null }, "mm", "5.000 mm²", "—"],
    [{ area: null, volume: null }, "mm", "—", "—"],
    [null, "mm", "Measuring…", "Measuring…"],
  ])("%j in %j", (measures, unit, area, volume) => {
    expect([areaText(measures, unit), volumeText(measures, unit)]).toEqual([area, volume]);
  });
});
