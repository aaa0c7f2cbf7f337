// The screen side of the view tools: the choices handed to the viewer, the remembered up axis and
// the status note for lines that took long to build.
import { describe, expect, it } from "vitest";
import { noteSlowLines } from "../../../tools/lines-note.js";
import { ToolState } from "../../../tools/tool-state.svelte.js";
import { UP_AXIS_KEY } from "../../../tools/up-axis-choice.js";

function fakeViewer() {
  const calls = [];
  const record =
    (name) =>
    (...args) =>
      calls.push([name, ...args]);
  return {
    calls,
    tools: {
      setUpAxis: record("setUpAxis"),
      setDisplayMode: record("setDisplayMode"),
      setProjection: record("setProjection"),
      resetView: record("resetView"),
      setView: record("setView"),
    },
  };
}

function memory(values = {}) {
  const map = new Map(Object.entries(values));
  return { getItem: (key) => map.get(key) ?? null, setItem: (key, value) => map.set(key, value) };
}

describe("tool state", () => {
  it("hands the choices made before the viewer existed to it, the stored up axis too", () => {
    const state = new ToolState({ storage: memory({ [UP_AXIS_KEY]: "z" }) });
    state.setDisplayMode("edges");
    state.setProjection("orthographic");
    const viewer = fakeViewer();
    state.attach(viewer);
    expect(viewer.calls).toEqual([
      ["setUpAxis", "z"],
      ["setDisplayMode", "edges"],
      ["setProjection", "orthographic"],
    ]);
  });

  it("passes each choice on and keeps the up axis for the next run", () => {
    const storage = memory();
    const state = new ToolState({ storage });
    const viewer = fakeViewer();
    state.attach(viewer);
    viewer.calls.length = 0;
    state.setUpAxis("z");
    state.setView("top");
    state.resetView();
    expect(viewer.calls).toEqual([["setUpAxis", "z"], ["setView", "top"], ["resetView"]]);
    expect(storage.getItem(UP_AXIS_KEY)).toBe("z");
    expect(new ToolState({ storage }).upAxis).toBe("z");
  });

  it("keeps a choice the viewer refused unchanged", () => {
    const state = new ToolState({ storage: memory() });
    const viewer = fakeViewer();
    viewer.tools.setDisplayMode = () => {
      throw new Error("Unknown display mode: x");
    };
    state.viewer = viewer;
    expect(() => state.setDisplayMode("x")).toThrow();
    expect(state.displayMode).toBe("shaded");
  });

  it("opens one menu at a time", () => {
    const state = new ToolState();
    state.toggleMenu("views");
    expect(state.openMenu).toBe("views");
    state.toggleMenu("display");
    expect(state.openMenu).toBe("display");
    state.toggleMenu("display");
    expect(state.openMenu).toBe("");
  });
});

describe("the note for slow lines", () => {
  const screen = (fields = {}) => ({
    isLoading: false,
    errorText: "",
    modelList: [{}, {}],
    statusText: "Ready · 2 models",
    ...fields,
  });

  it.each([
    ["fast lines", screen(), 0.5],
    ["a load running", screen({ isLoading: true }), 2],
    ["an error shown", screen({ errorText: "Broken" }), 2],
    ["no model", screen({ modelList: [] }), 2],
  ])("says nothing with %s", (_, state, seconds) => {
    noteSlowLines(state, seconds, "edges");
    expect(state.statusText).toBe("Ready · 2 models");
  });

  it.each([
    ["edges", 1, "Ready · edges built in 1.3 s"],
    ["wireframe", 3, "Ready · 3 models · wireframe built in 1.3 s"],
  ])("names the %s and their time after the status", (mode, models, expected) => {
    const state = screen({ modelList: Array(models).fill({}) });
    noteSlowLines(state, 1.26, mode);
    expect(state.statusText).toBe(expected);
  });
});
