// The screen's flows on their own, with a fake host and a fake viewer: what each flow changes
// and when, and which load may still touch the screen when loads overlap.
import { describe, expect, it } from "vitest";
import { ScreenState } from "../../screen/screen-state.svelte.js";
import {
  IDLE_STATUS,
  LOADING_STATUS,
  THREE_MF_ERROR,
  THREE_MF_HINT,
  UNSUPPORTED_DROP_ERROR,
} from "../../texts.js";

// A promise the test settles by hand.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((done) => setTimeout(done, 0));

const record = (fileName, filePath = `/m/${fileName}`) => ({
  fileName,
  filePath,
  data: btoa("solid"),
});
const stats = (vertices) => ({ vertices, faces: vertices / 3, boundingBox: { x: 1, y: 2, z: 3 } });

// Commands answer from `answers` (a value, an Error to reject with, or a deferred to wait on).
function fakeHost(answers = {}) {
  const host = { calls: [], handlers: {}, unlistened: 0, listenAnswer: null };
  host.invoke = async (name, args = {}) => {
    host.calls.push([name, args]);
    const answer = answers[name];
    if (answer?.promise) return answer.promise;
    if (answer instanceof Error) throw answer;
    return answer ?? null;
  };
  host.listen = async (name, handler) => {
    host.calls.push(["listen", name]);
    if (host.listenAnswer) await host.listenAnswer.promise;
    host.handlers[name] = handler;
    return () => {
      host.unlistened += 1;
    };
  };
  return host;
}

// A viewer whose loads finish when the test says so, or at once with `entries`.
function fakeViewer({ entries = [{ name: "cube", stats: stats(36) }], hold = false } = {}) {
  const viewer = { loads: [], disposed: false, selected: [] };
  viewer.loadModel = (fileName, bytes, { signal } = {}) => {
    const load = { fileName, bytes, signal, ...deferred() };
    viewer.loads.push(load);
    if (!hold) load.resolve(entries);
    return load.promise;
  };
  viewer.selectModel = (index) => {
    viewer.selected.push(index);
    return stats(100 + index);
  };
  viewer.dispose = () => (viewer.disposed = true);
  return viewer;
}

function startScreen({ host = fakeHost(), viewer = fakeViewer(), viewerFailure } = {}) {
  const screen = new ScreenState({
    host,
    createViewer: () => {
      if (viewerFailure) throw viewerFailure;
      return viewer;
    },
  });
  screen.start({});
  return { screen, host, viewer };
}

function dropEvent(files) {
  const event = { prevented: false, dataTransfer: { files } };
  event.preventDefault = () => (event.prevented = true);
  return event;
}

const droppedFile = (name, text = "solid") => ({
  name,
  arrayBuffer: async () => new TextEncoder().encode(text).buffer,
});

describe("start-up", () => {
  it("asks for the launch model before it subscribes, and stays idle without one", async () => {
    const { screen, host } = startScreen();
    expect(host.calls).toEqual([
      ["get_launch_model", {}],
      ["listen", "open-file"],
    ]);
    await settle();
    expect(screen.isLoading).toBe(false);
    expect([screen.subtitle, screen.statusMessage, screen.showEmptyState]).toEqual([
      IDLE_STATUS,
      IDLE_STATUS,
      true,
    ]);
  });

  it("sets loading only when the launch model has arrived", async () => {
    const launch = deferred();
    const { screen, viewer } = startScreen({
      host: fakeHost({ get_launch_model: launch }),
      viewer: fakeViewer({ hold: true }),
    });
    await settle();
    expect(screen.isLoading).toBe(false);
    launch.resolve(record("cube.stl"));
    await settle();
    expect(screen).toMatchObject({
      isLoading: true,
      currentFileName: "cube.stl",
      statusText: LOADING_STATUS,
      sourcePath: "/m/cube.stl",
    });
    viewer.loads[0].resolve([{ name: "cube", stats: stats(36) }]);
    await settle();
    expect(screen).toMatchObject({ isLoading: false, statusText: "Ready" });
    expect(screen.currentStats).toEqual(stats(36));
  });

  it("shows why the 3D view is missing, again at every load", async () => {
    const { screen } = startScreen({
      host: fakeHost({ open_model_file: record("cube.stl") }),
      viewerFailure: new Error("no graphics"),
    });
    expect(screen.errorText).toBe("The 3D view could not start: no graphics");
    await screen.openFromDialog();
    expect(screen.errorText).toBe("The 3D view could not start: no graphics");
    expect(screen.isLoading).toBe(false);
  });
});

describe("the Open flow", () => {
  it.each([
    ["nothing shown", "", IDLE_STATUS],
    ["a file shown", "shown.stl", "Ready"],
  ])("a cancel with %s clears the messages and says so", async (_, shown, status) => {
    const { screen } = startScreen({ host: fakeHost({ open_model_file: null }) });
    await settle();
    screen.currentFileName = shown;
    screen.errorText = "old error";
    screen.recoveryHint = "old hint";
    await screen.openFromDialog();
    expect([screen.statusText, screen.errorText, screen.recoveryHint]).toEqual([status, "", ""]);
  });

  it("is loading while the dialog is up and does not start twice", async () => {
    const dialog = deferred();
    const { screen, host } = startScreen({ host: fakeHost({ open_model_file: dialog }) });
    await settle();
    const first = screen.openFromDialog();
    expect([screen.isLoading, screen.showEmptyState]).toEqual([true, false]);
    await screen.openFromDialog();
    expect(host.calls.filter(([name]) => name === "open_model_file")).toHaveLength(1);
    dialog.resolve(null);
    await first;
    expect(screen.isLoading).toBe(false);
  });

  it("lists several models, shows the first and picks another", async () => {
    const entries = ["Base", "Arm", "Cap"].map((name, i) => ({ name, stats: stats(3 * (i + 1)) }));
    const { screen, viewer } = startScreen({
      host: fakeHost({ open_model_file: record("a.3mf") }),
      viewer: fakeViewer({ entries }),
    });
    await screen.openFromDialog();
    expect([screen.statusText, screen.modelList, screen.currentStats]).toEqual([
      "Ready · 3 models",
      entries,
      stats(3),
    ]);
    screen.pickModel(0);
    screen.pickModel(2);
    expect(viewer.selected).toEqual([2]);
    expect([screen.selectedModelIndex, screen.currentStats]).toEqual([2, stats(102)]);
  });
});

describe("failures", () => {
  it.each([
    ["a host failure while a 3MF is shown", "part.3MF", "gone", THREE_MF_ERROR, THREE_MF_HINT],
    ["a message naming 3MF", "cube.stl", "bad 3mf part", THREE_MF_ERROR, THREE_MF_HINT],
    ["any other failure", "cube.stl", "gone", "gone", ""],
  ])("%s", async (_, shown, message, errorText, recoveryHint) => {
    const { screen } = startScreen({ host: fakeHost({ read_model_path: new Error(message) }) });
    await settle();
    screen.currentFileName = shown;
    await screen.openPath("/m/next.stl");
    expect([screen.errorText, screen.recoveryHint, screen.currentFileName]).toEqual([
      errorText,
      recoveryHint,
      shown,
    ]);
  });

  it("a failing Open in default app shows the host's text and keeps the advice", async () => {
    const { screen, host } = startScreen({
      host: fakeHost({ open_in_default_app: new Error("No application") }),
    });
    screen.sourcePath = "/m/a.3mf";
    screen.recoveryHint = THREE_MF_HINT;
    await screen.openInDefaultApp();
    expect(host.calls.at(-1)).toEqual(["open_in_default_app", { filePath: "/m/a.3mf" }]);
    expect([screen.errorText, screen.recoveryHint]).toEqual(["No application", THREE_MF_HINT]);
  });
});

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

describe("shut-down", () => {
  it("ends the subscription, disposes the viewer and drops the running load", async () => {
    const viewer = fakeViewer({ hold: true });
    const { screen, host } = startScreen({ viewer });
    await settle();
    const drop = screen.handleDrop(dropEvent([droppedFile("late.stl")]));
    await settle();
    screen.stop();
    expect([host.unlistened, viewer.disposed, viewer.loads[0].signal.aborted]).toEqual([
      1,
      true,
      true,
    ]);
    viewer.loads[0].resolve([{ name: "late", stats: stats(3) }]);
    await drop;
    expect([screen.statusText, screen.currentStats]).toEqual([LOADING_STATUS, undefined]);
  });

  it("a subscription that arrives after shut-down is ended at once", async () => {
    const host = fakeHost();
    host.listenAnswer = deferred();
    const { screen } = startScreen({ host });
    screen.stop();
    expect(host.unlistened).toBe(0);
    host.listenAnswer.resolve();
    await settle();
    expect(host.unlistened).toBe(1);
  });
});
