// The screen's drops, overlapping loads and shut-down, with a fake host and a fake viewer: which
// load may still touch the screen, and what the screen gives back when it goes.
import { describe, expect, it } from "vitest";
import { LOADING_STATUS, UNSUPPORTED_DROP_ERROR } from "../../texts.js";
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
} from "./fixtures/screen-fakes.js";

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
  it("is the last file that loaded: a failed load names its file but keeps the shown one", async () => {
    const viewer = fakeViewer({ hold: true });
    const { screen } = startScreen({ viewer });
    await settle();
    const first = screen.handleDrop(dropEvent([droppedFile("plate.stl")]));
    await settle();
    viewer.loads[0].resolve([{ name: "plate", stats: stats(8) }]);
    await first;
    const second = screen.handleDrop(dropEvent([droppedFile("broken.3mf")]));
    await settle();
    viewer.loads[1].reject(new Error("not a zip"));
    await second;
    expect([screen.currentFileName, screen.shownFileName]).toEqual(["broken.3mf", "plate.stl"]);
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
