// The screen's drops, overlapping loads and shut-down, with a fake host and a fake viewer: which
// load may still touch the screen, and what the screen gives back when it goes.
import { describe, expect, it } from "vitest";
import {
  IDLE_STATUS,
  LOADING_STATUS,
  THREE_MF_ERROR,
  THREE_MF_HINT,
  UNSUPPORTED_DROP_ERROR,
} from "../../../texts.js";
import {
  deferred,
  dropEvent,
  droppedFile,
  fakeHost,
  fakeViewer,
  record,
  settle,
  startScreen,
  stats,
} from "../fixtures/screen-fakes.js";

describe("drops", () => {
  it("of an unsupported file says so and leaves loading and the model alone", async () => {
    const { screen, viewer } = startScreen();
    await settle();
    screen.recoveryHint = "old hint";
    const event = dropEvent([droppedFile("notes.txt")]);
    await screen.handleDrop(event);
    expect(event.prevented).toBe(true);
    expect([screen.errorText, screen.recoveryHint, screen.isLoading]).toEqual([
      UNSUPPORTED_DROP_ERROR,
      "",
      false,
    ]);
    expect(viewer.loads).toEqual([]);
  });

  it("loads only the first file, with no path to offer", async () => {
    const { screen, viewer } = startScreen();
    await screen.handleDrop(dropEvent([droppedFile("b.stl"), droppedFile("c.stl")]));
    expect(viewer.loads.map((load) => load.fileName)).toEqual(["b.stl"]);
    expect([screen.currentFileName, screen.sourcePath, screen.statusText]).toEqual([
      "b.stl",
      "",
      "Ready",
    ]);
  });
});

describe("the shown file", () => {
  // A failed load names its failure, then the screen goes back to the model the view still
  // shows: its name, list, stats and status.
  async function failAfter(firstFile) {
    const viewer = fakeViewer({ hold: true });
    const { screen } = startScreen({ viewer });
    await settle();
    if (firstFile) {
      const first = screen.handleDrop(dropEvent([droppedFile(firstFile)]));
      await settle();
      viewer.loads[0].resolve([
        { name: "Left", stats: stats(8) },
        { name: "Right", stats: stats(16) },
      ]);
      await first;
      screen.pickModel(1);
    }
    const second = screen.handleDrop(dropEvent([droppedFile("broken.3mf")]));
    await settle();
    expect([screen.currentFileName, screen.statusText]).toEqual(["broken.3mf", LOADING_STATUS]);
    viewer.loads.at(-1).reject(new Error("not a zip"));
    await second;
    return screen;
  }

  it("a failed load keeps the name, list, stats and status of the model shown before", async () => {
    const screen = await failAfter("pair.stl");
    expect(screen.errorText).toBe(THREE_MF_ERROR);
    expect(screen.recoveryHint).toBe(THREE_MF_HINT);
    expect({
      name: screen.currentFileName,
      shown: screen.shownFileName,
      list: screen.modelList.map((entry) => entry.name),
      selected: screen.selectedModelIndex,
      stats: screen.currentStats,
      status: screen.statusText,
      message: screen.statusMessage,
    }).toEqual({
      name: "pair.stl",
      shown: "pair.stl",
      list: ["Left", "Right"],
      selected: 1,
      stats: stats(101),
      status: "Ready · 2 models",
      message: THREE_MF_ERROR,
    });
  });

  it("a failed load with no model before leaves the empty screen with the failure", async () => {
    const screen = await failAfter(null);
    expect({
      name: screen.currentFileName,
      list: screen.modelList,
      stats: screen.currentStats,
      subtitle: screen.subtitle,
      empty: screen.showEmptyState,
      message: screen.statusMessage,
    }).toEqual({
      name: "",
      list: [],
      stats: undefined,
      subtitle: IDLE_STATUS,
      empty: true,
      message: THREE_MF_ERROR,
    });
  });

  it("a host failure after a load was given up on goes back to the model shown", async () => {
    const viewer = fakeViewer({ hold: true });
    const host = fakeHost({ read_model_path: new Error("gone") });
    const { screen } = startScreen({ viewer, host });
    await settle();
    const first = screen.handleDrop(dropEvent([droppedFile("cube.stl")]));
    await settle();
    viewer.loads[0].resolve([{ name: "cube", stats: stats(8) }]);
    await first;
    // A second file clears the screen for itself, then a second launch takes its place and fails.
    screen.handleDrop(dropEvent([droppedFile("slow.stl")]));
    await settle();
    await screen.openPath("/m/missing.stl");
    expect([screen.currentFileName, screen.currentStats, screen.statusMessage]).toEqual([
      "cube.stl",
      stats(8),
      "gone",
    ]);
  });
});

describe("overlapping loads", () => {
  it("a newer load aborts the older one, whose outcome never reaches the screen", async () => {
    const viewer = fakeViewer({ hold: true });
    const { screen } = startScreen({ viewer });
    await settle();
    const first = screen.handleDrop(dropEvent([droppedFile("first.stl")]));
    await settle();
    const second = screen.handleDrop(dropEvent([droppedFile("second.stl")]));
    await settle();
    const [older, newer] = viewer.loads;
    expect([older.signal.aborted, newer.signal.aborted]).toEqual([true, false]);

    older.reject(new Error("superseded"));
    await first;
    expect([screen.isLoading, screen.errorText, screen.currentFileName]).toEqual([
      true,
      "",
      "second.stl",
    ]);
    newer.resolve([{ name: "second", stats: stats(9) }]);
    await second;
    expect([screen.isLoading, screen.statusText, screen.currentStats]).toEqual([
      false,
      "Ready",
      stats(9),
    ]);
  });

  it("an older host answer that arrives after a newer load is dropped", async () => {
    const older = deferred();
    const { screen, viewer } = startScreen({ host: fakeHost({ read_model_path: older }) });
    await settle();
    const path = screen.openPath("/m/old.stl");
    await screen.handleDrop(dropEvent([droppedFile("new.stl")]));
    older.resolve(record("old.stl"));
    await path;
    expect(viewer.loads.map((load) => load.fileName)).toEqual(["new.stl"]);
    expect([screen.currentFileName, screen.isLoading]).toEqual(["new.stl", false]);
  });
});

describe("a newer load stops the older one's host work", () => {
  it("each read from the host carries its load's signal, aborted once a newer load begins", async () => {
    const older = deferred();
    const { screen, host } = startScreen({ host: fakeHost({ read_model_path: older }) });
    await settle();
    const path = screen.openPath("/m/old.stl");
    await settle();
    const asked = host.signals.read_model_path;
    expect(asked.aborted).toBe(false);
    const drop = screen.handleDrop(dropEvent([droppedFile("new.stl")]));
    expect(asked.aborted).toBe(true);
    older.reject(asked.reason);
    await Promise.all([path, drop]);
    expect([screen.currentFileName, screen.errorText, screen.statusText]).toEqual([
      "new.stl",
      "",
      "Ready",
    ]);
  });

  it("a second launch while the launch file is still asked for takes its place", async () => {
    const launch = deferred();
    const host = fakeHost({ get_launch_model: launch, read_model_path: record("second.stl") });
    const { screen, viewer } = startScreen({ host });
    await settle();
    expect(host.signals.get_launch_model.aborted).toBe(false);
    await host.handlers["open-file"]({ payload: "/m/second.stl" });
    expect(host.signals.get_launch_model.aborted).toBe(true);
    // The host's answer came all the same (it was on its way): it is not shown.
    launch.resolve(record("launch.stl"));
    await settle();
    expect(viewer.loads.map((load) => load.fileName)).toEqual(["second.stl"]);
    expect([screen.currentFileName, screen.errorText, screen.isLoading]).toEqual([
      "second.stl",
      "",
      false,
    ]);
  });

  it("the launch question given up on shows no error", async () => {
    const launch = deferred();
    const host = fakeHost({ get_launch_model: launch, read_model_path: record("second.stl") });
    const { screen } = startScreen({ host });
    await settle();
    await host.handlers["open-file"]({ payload: "/m/second.stl" });
    launch.reject(host.signals.get_launch_model.reason);
    await settle();
    expect([screen.currentFileName, screen.errorText]).toEqual(["second.stl", ""]);
  });
});

describe("shut-down", () => {
  it("ends the subscriptions, disposes the viewer and drops the running load", async () => {
    const viewer = fakeViewer({ hold: true });
    const { screen, host } = startScreen({ viewer });
    await settle();
    const drop = screen.handleDrop(dropEvent([droppedFile("late.stl")]));
    await settle();
    screen.stop();
    // All three: the files of later launches, refusals and the host's word of a restart.
    expect([host.unlistened, viewer.disposed, viewer.loads[0].signal.aborted]).toEqual([
      3,
      true,
      true,
    ]);
    viewer.loads[0].resolve([{ name: "late", stats: stats(3) }]);
    await drop;
    expect([screen.statusText, screen.currentStats]).toEqual([LOADING_STATUS, undefined]);
  });

  it("subscriptions that arrive after shut-down are ended at once", async () => {
    const host = fakeHost();
    host.listenAnswer = deferred();
    const { screen } = startScreen({ host });
    screen.stop();
    expect(host.unlistened).toBe(0);
    host.listenAnswer.resolve();
    await settle();
    expect(host.unlistened).toBe(3);
  });
});
