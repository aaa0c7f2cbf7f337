// The screen's flows in Chromium against a fake host: start-up, Open, drops, "open-file",
// failures and their advice, several models, and loads that overlap.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { WEBGL_UNAVAILABLE_MESSAGE } from "../../viewer/viewport.js";
import { fail, hold, modelFile, ok } from "./fake-host.js";
import { brokenBytes, stlBoxes, threeMfPackage } from "./screen-fixtures.js";
import {
  commandsCalled,
  dispatchDrag,
  dropFiles,
  openScreen,
  readScreen,
  screenStates,
  startScreenSuite,
  waitForOpenFileListener,
  waitForStatus,
} from "./screen-page.js";

const IDLE = "Drop a model or open a file";
const EMPTY_STATE = "Open or drop STL, OBJ, 3MF, PLY, GLTF, or GLB";
const THREE_MF_ERROR =
  "This 3MF uses a multi-part/project structure that this lightweight viewer cannot fully read yet.";
const THREE_MF_HINT =
  "Open it in a slicer such as Bambu Studio, OrcaSlicer, PrusaSlicer, Cura, or Windows 3D Builder.";

const cube = stlBoxes(10, 20, 5);
const cubeStats = { Vertices: "36", Faces: "12", "Bounding box": "10.000 x 20.000 x 5.000" };
const plate = stlBoxes(2.5, 0.25, 12.5, 28);
const plateStats = { Vertices: "1,008", Faces: "336", "Bounding box": "2.500 x 0.250 x 12.500" };
const assembly = threeMfPackage([
  { name: "Base", size: [40, 10, 30] },
  { name: "Arm", size: [5, 60, 5], boxes: 2 },
  { name: "Cap", size: [8, 8, 8], boxes: 3 },
]);

const initialScreen = {
  subtitle: IDLE,
  open: "Open",
  openDisabled: false,
  spin: false,
  status: IDLE,
  emptyState: EMPTY_STATE,
  dragging: false,
  overlay: null,
  panelEmpty: "No model loaded",
  stats: null,
  models: null,
  recovery: null,
  about: false,
};

let suite;
let page;

beforeAll(async () => {
  suite = await startScreenSuite();
});

afterAll(async () => {
  await suite?.close();
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

// Makes every canvas refuse a WebGL context, as on a system without usable graphics.
function withoutWebGl() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
  };
}

async function open(rules, options) {
  const opened = await openScreen(suite, rules, options);
  page = opened.page;
  return opened.host;
}

describe("start-up", () => {
  it("without a launch file shows the empty screen and never loads", async () => {
    const host = await open({ get_launch_model: ok(null) });
    await waitForOpenFileListener(host);
    expect(await readScreen(page)).toEqual(initialScreen);
    expect(await commandsCalled(host)).toEqual(["get_launch_model"]);
    expect((await screenStates(page)).every((state) => state.open === "Open")).toBe(true);
  });

  it("asks for the launch model before it subscribes to open-file", async () => {
    const host = await open({ get_launch_model: ok(null) });
    await waitForOpenFileListener(host);
    expect(await host.messages()).toEqual(["invoke get_launch_model", "listen open-file"]);
  });

  it("with a launch file stays idle while the host reads it, then loads and shows it", async () => {
    const host = await open({ get_launch_model: hold() });
    await expect.poll(() => host.held()).toEqual(["get_launch_model"]);
    expect(await readScreen(page)).toEqual(initialScreen);

    await host.release("get_launch_model", ok(modelFile("cube.stl", "/models/cube.stl", cube)));
    await waitForStatus(page, "Ready");
    expect(await readScreen(page)).toEqual({
      ...initialScreen,
      subtitle: "cube.stl",
      status: "Ready",
      emptyState: null,
      panelEmpty: null,
      stats: cubeStats,
    });
    const states = await screenStates(page);
    expect(states).toContainEqual({
      open: "Loading",
      disabled: true,
      spin: true,
      emptyState: false,
      subtitle: "cube.stl",
      status: "Loading model",
    });
  });

  it("shows a launch file with several models as Ready · 3 models", async () => {
    await open({ get_launch_model: ok(modelFile("assembly.3mf", "/m/assembly.3mf", assembly)) });
    await waitForStatus(page, "Ready · 3 models");
    const screen = await readScreen(page);
    expect(screen.subtitle).toBe("assembly.3mf");
    expect(screen.models).toEqual({
      heading: "Models",
      count: "3",
      entries: [
        { name: "Base", verts: "8", active: true },
        { name: "Arm", verts: "16", active: false },
        { name: "Cap", verts: "24", active: false },
      ],
    });
    expect(screen.stats).toEqual({
      Vertices: "8",
      Faces: "12",
      "Bounding box": "40.000 x 10.000 x 30.000",
    });
  });

  it("turns a failing launch command into the host's text", async () => {
    await open({ get_launch_model: fail("The launch file could not be read.") });
    await expect
      .poll(() => readScreen(page).then((s) => s.status))
      .toBe("The launch file could not be read.");
    const screen = await readScreen(page);
    expect(screen).toEqual({ ...initialScreen, status: "The launch file could not be read." });
  });
});

describe("the Open flow", () => {
  it("is loading while the dialog is up, and a cancel with nothing shown returns to idle", async () => {
    const host = await open({ open_model_file: hold() });
    await page.click(".primary-button");
    await expect.poll(() => host.held()).toEqual(["open_model_file"]);
    expect(await readScreen(page)).toEqual({
      ...initialScreen,
      open: "Loading",
      openDisabled: true,
      spin: true,
      emptyState: null,
    });
    await host.release("open_model_file", ok(null));
    await waitForStatus(page, IDLE);
    expect(await readScreen(page)).toEqual(initialScreen);
  });

  it("the empty-state button opens the dialog too", async () => {
    const host = await open({ open_model_file: ok(null) });
    await page.click(".empty-state");
    await expect.poll(() => commandsCalled(host)).toEqual(["get_launch_model", "open_model_file"]);
    await waitForStatus(page, IDLE);
  });

  it("shows the chosen file; a later cancel says Ready even after a failure", async () => {
    const host = await open({
      open_model_file: ok(modelFile("plate.stl", "/models/plate.stl", plate)),
    });
    await page.click(".primary-button");
    await waitForStatus(page, "Ready");
    expect((await readScreen(page)).stats).toEqual(plateStats);

    await host.setRule("open_model_file", fail("The file could not be opened: Permission denied"));
    await page.click(".primary-button");
    await waitForStatus(page, "The file could not be opened: Permission denied");
    const failed = await readScreen(page);
    expect(failed.stats).toEqual(plateStats);
    expect(failed.subtitle).toBe("plate.stl");
    expect(failed.recovery).toBeNull();

    await host.setRule("open_model_file", ok(null));
    await page.click(".primary-button");
    await waitForStatus(page, "Ready");
    expect((await readScreen(page)).stats).toEqual(plateStats);
  });

  it("a load that fails keeps the new name, empties the stats and shows the message", async () => {
    await open({ open_model_file: ok(modelFile("scene.gltf", "/m/scene.gltf", brokenBytes)) });
    await page.click(".primary-button");
    await expect.poll(() => readScreen(page).then((s) => s.open)).toBe("Open");
    const screen = await readScreen(page);
    expect(screen.subtitle).toBe("scene.gltf");
    expect(screen.stats).toBeNull();
    expect(screen.panelEmpty).toBe("No model loaded");
    expect(screen.emptyState).toBeNull();
    expect(screen.status).not.toBe("Loading model");
    expect(screen.status).not.toBe(THREE_MF_ERROR);
    expect(screen.status.length).toBeGreaterThan(0);
    expect(screen.recovery).toBeNull();
  });

  it("a host record without data is refused with a message", async () => {
    await open({ open_model_file: ok({ fileName: "cube.stl", filePath: "/m/cube.stl" }) });
    await page.click(".primary-button");
    await waitForStatus(page, "The host did not send a model file.");
  });
});

describe("drops", () => {
  it("shows the overlay while a drag is over the screen and accepts the drop", async () => {
    await open();
    expect(await dispatchDrag(page, "dragenter", [])).toBe(true);
    let screen = await readScreen(page);
    expect([screen.dragging, screen.overlay]).toEqual([true, "Drop model to view"]);
    expect(await dispatchDrag(page, "dragover", [])).toBe(true);
    expect(await dispatchDrag(page, "dragleave", [])).toBe(false);
    screen = await readScreen(page);
    expect([screen.dragging, screen.overlay]).toEqual([false, null]);
  });

  it("loads a dropped file without asking the host", async () => {
    const host = await open();
    expect(await dropFiles(page, [{ name: "cube.stl", bytes: cube }])).toBe(true);
    await waitForStatus(page, "Ready");
    const screen = await readScreen(page);
    expect(screen).toEqual({
      ...initialScreen,
      subtitle: "cube.stl",
      status: "Ready",
      emptyState: null,
      panelEmpty: null,
      stats: cubeStats,
    });
    expect(await commandsCalled(host)).toEqual(["get_launch_model"]);
  });

  it("of two files loads only the first", async () => {
    await open();
    await dropFiles(page, [
      { name: "plate.stl", bytes: plate },
      { name: "cube.stl", bytes: cube },
    ]);
    await waitForStatus(page, "Ready");
    const screen = await readScreen(page);
    expect([screen.subtitle, screen.stats]).toEqual(["plate.stl", plateStats]);
  });

  it("of notes.txt says Unsupported file type and keeps the model, list and stats", async () => {
    const host = await open({
      get_launch_model: ok(modelFile("assembly.3mf", "/m/assembly.3mf", assembly)),
      read_model_path: fail("The file could not be read."),
    });
    await waitForStatus(page, "Ready · 3 models");
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/m/other.stl");
    await waitForStatus(page, THREE_MF_ERROR);
    const before = await readScreen(page);
    expect(before.recovery).toEqual({ hint: THREE_MF_HINT, button: "Open in default app" });

    await dropFiles(page, [{ name: "notes.txt", bytes: brokenBytes }]);
    await waitForStatus(page, "Unsupported file type");
    const after = await readScreen(page);
    expect(after).toEqual({ ...before, status: "Unsupported file type", recovery: null });
    expect(await commandsCalled(host)).toEqual(["get_launch_model", "read_model_path"]);
  });

  it("of no file clears the overlay, the error, the hint and the source path", async () => {
    await open({ open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)) });
    await page.click(".primary-button");
    await waitForStatus(page, THREE_MF_ERROR);
    expect((await readScreen(page)).recovery).toEqual({
      hint: THREE_MF_HINT,
      button: "Open in default app",
    });
    await dispatchDrag(page, "dragenter", []);
    expect(await dispatchDrag(page, "drop", [])).toBe(true);
    const screen = await readScreen(page);
    expect(screen).toMatchObject({
      dragging: false,
      overlay: null,
      status: "Loading model",
      recovery: null,
      subtitle: "broken.3mf",
      open: "Open",
    });
  });

  it("of a failing 3MF gives the advice without Open in default app", async () => {
    const host = await open();
    await dropFiles(page, [{ name: "PART.3MF", bytes: brokenBytes }]);
    await waitForStatus(page, THREE_MF_ERROR);
    expect((await readScreen(page)).recovery).toEqual({ hint: THREE_MF_HINT, button: null });
    expect(await commandsCalled(host)).toEqual(["get_launch_model"]);
  });
});

describe("files from a second launch", () => {
  it("reads the path from the open-file event and shows the file", async () => {
    const host = await open({
      read_model_path: ok(modelFile("cube.stl", "/models/cube.stl", cube)),
    });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/models/cube.stl");
    await waitForStatus(page, "Ready");
    expect((await readScreen(page)).stats).toEqual(cubeStats);
    expect((await host.calls()).at(-1)).toEqual({
      cmd: "read_model_path",
      args: { filePath: "/models/cube.stl" },
    });
  });

  it("falls back to the event's path when the record has none", async () => {
    const host = await open({
      read_model_path: ok({ ...modelFile("broken.3mf", null, brokenBytes) }),
      open_in_default_app: ok(null),
    });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/downloads/broken.3mf");
    await waitForStatus(page, THREE_MF_ERROR);
    await page.click(".recovery-box button");
    await expect
      .poll(() => host.calls().then((calls) => calls.at(-1)))
      .toEqual({ cmd: "open_in_default_app", args: { filePath: "/downloads/broken.3mf" } });
  });
});

describe("failures and advice", () => {
  it("a failing 3MF from the dialog offers Open in default app, which asks the host", async () => {
    const host = await open({
      open_model_file: ok(modelFile("broken.3mf", "/work/broken.3mf", brokenBytes)),
      open_in_default_app: ok(null),
    });
    await page.click(".primary-button");
    await waitForStatus(page, THREE_MF_ERROR);
    const screen = await readScreen(page);
    expect(screen).toMatchObject({
      subtitle: "broken.3mf",
      stats: null,
      recovery: { hint: THREE_MF_HINT, button: "Open in default app" },
    });
    await page.click(".recovery-box button");
    await expect
      .poll(() => host.calls().then((calls) => calls.at(-1)))
      .toEqual({ cmd: "open_in_default_app", args: { filePath: "/work/broken.3mf" } });
    expect((await readScreen(page)).status).toBe(THREE_MF_ERROR);
  });

  it("a failing Open in default app shows the host's text and keeps the advice", async () => {
    const host = await open({
      open_model_file: ok(modelFile("broken.3mf", "/work/broken.3mf", brokenBytes)),
      open_in_default_app: fail("No application is registered for this file."),
    });
    await page.click(".primary-button");
    await waitForStatus(page, THREE_MF_ERROR);
    await page.click(".recovery-box button");
    await waitForStatus(page, "No application is registered for this file.");
    expect((await readScreen(page)).recovery).toEqual({
      hint: THREE_MF_HINT,
      button: "Open in default app",
    });
    expect(await commandsCalled(host)).toContain("open_in_default_app");
  });

  it("a host failure while a 3MF is shown gives the 3MF advice and keeps the model", async () => {
    const host = await open({
      get_launch_model: ok(modelFile("assembly.3mf", "/m/assembly.3mf", assembly)),
      read_model_path: fail("The file does not exist."),
    });
    await waitForStatus(page, "Ready · 3 models");
    await waitForOpenFileListener(host);
    const shown = await readScreen(page);
    await host.emit("open-file", "/m/missing.stl");
    await waitForStatus(page, THREE_MF_ERROR);
    expect(await readScreen(page)).toEqual({
      ...shown,
      status: THREE_MF_ERROR,
      recovery: { hint: THREE_MF_HINT, button: "Open in default app" },
    });
  });

  it.each([
    ["a message naming 3MF in any case", "cube.stl", "Bad 3mf relationship part", THREE_MF_ERROR],
    ["any other host failure", "cube.stl", "The file does not exist.", "The file does not exist."],
  ])("%s", async (_, shownName, message, expected) => {
    const host = await open({
      get_launch_model: ok(modelFile(shownName, `/m/${shownName}`, cube)),
      read_model_path: fail(message),
    });
    await waitForStatus(page, "Ready");
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/m/next.stl");
    await waitForStatus(page, expected);
    const screen = await readScreen(page);
    expect(screen.subtitle).toBe(shownName);
    expect(screen.stats).toEqual(cubeStats);
    expect(screen.recovery === null).toBe(expected !== THREE_MF_ERROR);
  });
});

describe("several models", () => {
  it("lists them, switches on a click and ignores a click on the selected one", async () => {
    await open({ get_launch_model: ok(modelFile("assembly.3mf", "/m/assembly.3mf", assembly)) });
    await waitForStatus(page, "Ready · 3 models");

    await page.click(".model-list li:nth-child(3) button");
    let screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([false, false, true]);
    expect(screen.stats).toEqual({
      Vertices: "24",
      Faces: "36",
      "Bounding box": "26.000 x 8.000 x 8.000",
    });

    await page.click(".model-list li:nth-child(3) button");
    screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([false, false, true]);
    expect(screen.status).toBe("Ready · 3 models");

    await page.click(".model-list li:nth-child(2) button");
    screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([false, true, false]);
    expect(screen.stats).toEqual({
      Vertices: "16",
      Faces: "24",
      "Bounding box": "11.000 x 60.000 x 5.000",
    });
  });

  it("a file with one model shows Ready and no list", async () => {
    await open({
      get_launch_model: ok(
        modelFile("one.3mf", "/m/one.3mf", threeMfPackage([{ name: "Solo", size: [1, 2, 3] }])),
      ),
    });
    await waitForStatus(page, "Ready");
    const screen = await readScreen(page);
    expect(screen.models).toBeNull();
    expect(screen.stats["Bounding box"]).toBe("1.000 x 2.000 x 3.000");
  });
});

describe("overlapping loads", () => {
  it("a newer drop wins over an older open-file that answers later", async () => {
    const host = await open({ read_model_path: hold() });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/m/plate.stl");
    await expect.poll(() => host.held()).toEqual(["read_model_path"]);
    await dropFiles(page, [{ name: "cube.stl", bytes: cube }]);
    await waitForStatus(page, "Ready");

    await host.release("read_model_path", ok(modelFile("plate.stl", "/m/plate.stl", plate)));
    await page.waitForTimeout(1500);
    const screen = await readScreen(page);
    expect([screen.subtitle, screen.status, screen.stats]).toEqual([
      "cube.stl",
      "Ready",
      cubeStats,
    ]);
  });

  it("stays loading until the newest load ends; the older outcome changes nothing", async () => {
    const host = await open({ read_model_path: hold() });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/m/first.stl");
    await host.emit("open-file", "/m/second.stl");
    await expect.poll(() => host.held()).toEqual(["read_model_path", "read_model_path"]);

    await host.release("read_model_path", fail("The first file vanished."));
    await page.waitForTimeout(500);
    let screen = await readScreen(page);
    expect(screen).toMatchObject({ open: "Loading", openDisabled: true, spin: true, status: IDLE });

    await host.release("read_model_path", ok(modelFile("second.stl", "/m/second.stl", plate)));
    await waitForStatus(page, "Ready");
    screen = await readScreen(page);
    expect([screen.subtitle, screen.stats]).toEqual(["second.stl", plateStats]);
  });

  it("an older success that arrives first never reaches the screen", async () => {
    const host = await open({ read_model_path: hold() });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/m/first.stl");
    await host.emit("open-file", "/m/second.stl");
    await expect.poll(() => host.held()).toEqual(["read_model_path", "read_model_path"]);

    await host.release("read_model_path", ok(modelFile("first.stl", "/m/first.stl", cube)));
    await page.waitForTimeout(1000);
    expect(await readScreen(page)).toMatchObject({ subtitle: IDLE, stats: null, open: "Loading" });

    await host.release("read_model_path", fail("The second file vanished."));
    await waitForStatus(page, "The second file vanished.");
    expect(await readScreen(page)).toMatchObject({ subtitle: IDLE, stats: null });
  });

  it("a drop during a slow viewer load replaces it without mixing the two", async () => {
    const host = await open({ open_model_file: hold() });
    await page.click(".primary-button");
    await expect.poll(() => host.held()).toEqual(["open_model_file"]);
    await dropFiles(page, [{ name: "cube.stl", bytes: cube }]);
    await waitForStatus(page, "Ready");
    await host.release("open_model_file", ok(modelFile("assembly.3mf", "/m/a.3mf", assembly)));
    await page.waitForTimeout(1500);
    expect(await readScreen(page)).toMatchObject({
      subtitle: "cube.stl",
      status: "Ready",
      stats: cubeStats,
      models: null,
    });
  });
});

describe("without a 3D view", () => {
  it("says the view could not start, and the rest of the screen still works", async () => {
    const host = await open(
      { open_model_file: ok(modelFile("cube.stl", "/m/cube.stl", cube)) },
      { initScripts: [withoutWebGl] },
    );
    await expect.poll(() => readScreen(page).then((s) => s.status)).toBe(WEBGL_UNAVAILABLE_MESSAGE);
    expect((await readScreen(page)).emptyState).toBe(EMPTY_STATE);

    await page.click(".primary-button");
    await waitForStatus(page, WEBGL_UNAVAILABLE_MESSAGE);
    expect(await commandsCalled(host)).toEqual(["get_launch_model", "open_model_file"]);
    await page.click(".topbar .secondary-button");
    expect((await readScreen(page)).about).toBe(true);
  });
});
