// @vitest-environment jsdom
// The screen's flows on their own, with a fake host and a fake viewer: start-up, the Open flow
// and failures.
import { describe, expect, it } from "vitest";
import { IDLE_STATUS, LOADING_STATUS, THREE_MF_ERROR, THREE_MF_HINT } from "../../../texts.js";
import {
  deferred,
  fakeHost,
  fakeViewer,
  record,
  settle,
  startScreen,
  stats,
} from "../fixtures/screen-fakes.js";

describe("start-up", () => {
  it("asks for the launch model before it subscribes, and stays idle without one", async () => {
    const { screen, host } = startScreen();
    expect(host.calls).toEqual([
      ["get_launch_model", { byRoute: true }],
      ["listen", "open-file"],
      ["listen", "refusal"],
      ["listen", "view-restarted"],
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

  it.each([
    ["starts", undefined, { currentFileName: "cube.stl", statusText: "Ready", errorText: "" }],
    [
      "cannot start",
      new Error("no graphics"),
      { currentFileName: "", errorText: "The 3D view could not start: no graphics" },
    ],
  ])(
    "a launch model that comes before the 3D view waits for it; the view %s",
    async (_, viewerFailure, shown) => {
      const { screen, host, viewer } = startScreen({
        host: fakeHost({ get_launch_model: record("cube.stl") }),
        viewerFailure,
        flowsFirst: true,
      });
      expect(host.calls).toEqual([
        ["get_launch_model", { byRoute: true }],
        ["listen", "open-file"],
        ["listen", "refusal"],
        ["listen", "view-restarted"],
      ]);
      await settle();
      expect(screen).toMatchObject({ isLoading: true, currentFileName: "", errorText: "" });
      expect(viewer.loads).toEqual([]);
      screen.startViewer({});
      await settle();
      expect(screen).toMatchObject({ isLoading: false, ...shown });
      expect(viewer.loads.map((load) => load.fileName)).toEqual(viewerFailure ? [] : ["cube.stl"]);
    },
  );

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

  // The refusal names "3MF" among the types it lists; it is shown as it is, without 3MF advice.
  it.each([
    ["with no model shown", null, "", IDLE_STATUS],
    ["over the model shown", record("part.3mf"), "part.3mf", "Ready"],
  ])("a host's refusal shows in the status line %s", async (_, launch, fileName, status) => {
    const refusal = 'Nothing was opened: "notes.txt" is not a 3D model file (STL, OBJ or 3MF).';
    const { screen, host, viewer } = startScreen({ host: fakeHost({ get_launch_model: launch }) });
    await settle();
    screen.recoveryHint = "old hint";
    host.handlers.refusal({ payload: refusal });
    expect(screen).toMatchObject({
      statusMessage: refusal,
      errorText: refusal,
      recoveryHint: "",
      statusText: status,
      currentFileName: fileName,
      isLoading: false,
    });
    expect(screen.currentStats).toEqual(launch ? stats(36) : undefined);
    expect(viewer.loads).toHaveLength(launch ? 1 : 0);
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
