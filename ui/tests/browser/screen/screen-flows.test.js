// The screen's flows in Chromium against a fake host: start-up, the Open flow and drops.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { fail, hold, modelFile, ok } from "../fake-host.js";
import { openFromDialog, secondLaunchOver } from "../screen-steps.js";
import {
  EMPTY_STATE,
  IDLE,
  THREE_MF_ERROR,
  THREE_MF_HINT,
  assembly,
  brokenBytes,
  brokenThreeMf,
  cube,
  cubeShown,
  initialScreen,
  plate,
  plateStats,
} from "../screen-cases.js";
import {
  clickButton,
  commandsCalled,
  dispatchDrag,
  dropFiles,
  readScreen,
  screenStates,
  waitForOpenFileListener,
  waitForStatus,
} from "../screen-page.js";

describe("start-up", () => {
  it("without a launch file shows the empty screen and never loads", async ({ openScreen }) => {
    const { page, host } = await openScreen({ get_launch_model: ok(null) });
    await waitForOpenFileListener(host);
    expect(await readScreen(page)).toEqual(initialScreen);
    expect(await commandsCalled(host)).toEqual(["get_launch_model"]);
    expect((await screenStates(page)).every((state) => state.open === "Open")).toBe(true);
  });

  it("asks for the launch model before it subscribes to open-file, refusals and restarts", async ({
    openScreen,
  }) => {
    const { host } = await openScreen({ get_launch_model: ok(null) });
    await waitForOpenFileListener(host);
    await expect
      .poll(() => host.messages())
      .toEqual([
        "invoke get_launch_model",
        "listen open-file",
        "listen refusal",
        "listen view-restarted",
      ]);
  });

  it("with a launch file stays idle while the host reads it, then loads and shows it", async ({
    openScreen,
  }) => {
    const { page, host } = await openScreen({ get_launch_model: hold() });
    await expect.poll(() => host.held()).toEqual(["get_launch_model"]);
    expect(await readScreen(page)).toEqual(initialScreen);

    await host.release("get_launch_model", ok(modelFile("cube.stl", "/models/cube.stl", cube)));
    await waitForStatus(page, "Ready");
    expect(await readScreen(page)).toEqual(cubeShown);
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

  it("shows a launch file whose data came in pieces, each decoded as it came", async ({
    openScreen,
  }) => {
    const { page, host } = await openScreen({ get_launch_model: hold() });
    await expect.poll(() => host.held()).toEqual(["get_launch_model"]);
    // Pieces of 7 characters: the base64 groups of four are cut everywhere.
    const file = modelFile("cube.stl", "/models/cube.stl", cube);
    expect(await host.releaseInPieces("get_launch_model", file, 7)).toBe(true);
    await waitForStatus(page, "Ready");
    expect(await readScreen(page)).toEqual(cubeShown);
  });

  it("shows a launch file with several models as Ready · 3 models, all parts together", async ({
    openScreen,
  }) => {
    const { page } = await openScreen({
      get_launch_model: ok(modelFile("assembly.3mf", "/m/assembly.3mf", assembly)),
    });
    await waitForStatus(page, "Ready · 3 models");
    const screen = await readScreen(page);
    expect(screen.subtitle).toBe("assembly.3mf");
    expect(screen.models).toEqual({
      heading: "Models",
      count: "3",
      entries: [
        { name: "All parts", verts: "48", active: true },
        { name: "Base", verts: "8", active: false },
        { name: "Arm", verts: "16", active: false },
        { name: "Cap", verts: "24", active: false },
      ],
    });
    // The sums of the three parts, in the box of the whole build.
    expect(screen.stats).toEqual({
      Vertices: "48",
      Faces: "72",
      "Bounding box": "40.000 x 60.000 x 30.000 mm",
    });
    // The numbers of the list say what they count.
    const tooltips = await page
      .getByLabel("Models in file")
      .locator(".model-verts")
      .evaluateAll((spans) => spans.map((span) => span.title));
    expect(tooltips).toEqual(["48 vertices", "8 vertices", "16 vertices", "24 vertices"]);
  });

  it("turns a failing launch command into the host's text", async ({ openScreen }) => {
    const { page } = await openScreen({
      get_launch_model: fail("The launch file could not be read."),
    });
    await expect
      .poll(() => readScreen(page).then((s) => s.status))
      .toBe("The launch file could not be read.");
    const screen = await readScreen(page);
    expect(screen).toEqual({ ...initialScreen, status: "The launch file could not be read." });
  });
});

describe("the Open flow", () => {
  it("is loading while the dialog is up, and a cancel with nothing shown returns to idle", async ({
    openScreen,
  }) => {
    const { page, host } = await openScreen({ open_model_file: hold() });
    await clickButton(page, "Open");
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

  it("the empty-state button opens the dialog too", async ({ openScreen }) => {
    const { page, host } = await openScreen({ open_model_file: ok(null) });
    await clickButton(page, EMPTY_STATE);
    await expect.poll(() => commandsCalled(host)).toEqual(["get_launch_model", "open_model_file"]);
    await waitForStatus(page, IDLE);
  });

  it("shows the chosen file; a later cancel says Ready even after a failure", async ({
    openScreen,
  }) => {
    const { page, host } = await openFromDialog(
      openScreen,
      modelFile("plate.stl", "/models/plate.stl", plate),
    );
    await waitForStatus(page, "Ready");
    expect((await readScreen(page)).stats).toEqual(plateStats);

    await host.setRule("open_model_file", fail("The file could not be opened: Permission denied"));
    await clickButton(page, "Open");
    await waitForStatus(page, "The file could not be opened: Permission denied");
    const failed = await readScreen(page);
    expect(failed.stats).toEqual(plateStats);
    expect(failed.subtitle).toBe("plate.stl");
    expect(failed.recovery).toBeNull();

    await host.setRule("open_model_file", ok(null));
    await clickButton(page, "Open");
    await waitForStatus(page, "Ready");
    expect((await readScreen(page)).stats).toEqual(plateStats);
  });

  it("a load that fails with no model before leaves the empty screen and shows the message", async ({
    openScreen,
  }) => {
    const { page } = await openFromDialog(
      openScreen,
      modelFile("scene.gltf", "/m/scene.gltf", brokenBytes),
    );
    await expect.poll(() => readScreen(page).then((s) => s.open)).toBe("Open");
    const screen = await readScreen(page);
    expect(screen).toMatchObject({
      subtitle: IDLE,
      stats: null,
      panelEmpty: "No model loaded",
      emptyState: EMPTY_STATE,
      recovery: null,
    });
    expect([IDLE, "Loading model", THREE_MF_ERROR]).not.toContain(screen.status);
    expect(screen.status.length).toBeGreaterThan(0);
  });

  it("a host record without data is refused with a message", async ({ openScreen }) => {
    const { page } = await openFromDialog(openScreen, {
      fileName: "cube.stl",
      filePath: "/m/cube.stl",
    });
    await waitForStatus(page, "The host did not send a model file.");
  });
});

describe("drops", () => {
  it("shows the overlay while a drag is over the screen and accepts the drop", async ({
    openScreen,
  }) => {
    const { page } = await openScreen();
    expect(await dispatchDrag(page, "dragenter", [])).toBe(true);
    let screen = await readScreen(page);
    expect([screen.dragging, screen.overlay]).toEqual([true, "Drop model to view"]);
    expect(await dispatchDrag(page, "dragover", [])).toBe(true);
    expect(await dispatchDrag(page, "dragleave", [])).toBe(false);
    screen = await readScreen(page);
    expect([screen.dragging, screen.overlay]).toEqual([false, null]);
  });

  it("keeps the overlay while a drag moves from one element to another", async ({ openScreen }) => {
    const { page } = await openScreen();
    // Each step's events in one task, in a browser's order: the entered element's dragenter
    // before the left one's dragleave; the next dragover comes only with the drag's next move.
    const step = (events) =>
      page.evaluate((list) => {
        for (const [type, selector] of list) {
          const event = new DragEvent(type, { bubbles: true, cancelable: true });
          document.querySelector(selector).dispatchEvent(event);
        }
      }, events);
    await step([["dragenter", ".viewport"]]);
    await step([
      ["dragenter", ".topbar"],
      ["dragleave", ".viewport"],
    ]);
    let screen = await readScreen(page);
    expect([screen.dragging, screen.overlay]).toEqual([true, "Drop model to view"]);
    await step([["dragleave", ".topbar"]]);
    screen = await readScreen(page);
    expect([screen.dragging, screen.overlay]).toEqual([false, null]);
  });

  it("loads a dropped file without asking the host", async ({ openScreen }) => {
    const { page, host } = await openScreen();
    expect(await dropFiles(page, [{ name: "cube.stl", bytes: cube }])).toBe(true);
    await waitForStatus(page, "Ready");
    const screen = await readScreen(page);
    expect(screen).toEqual(cubeShown);
    expect(await commandsCalled(host)).toEqual(["get_launch_model"]);
  });

  it("of two files loads only the first", async ({ openScreen }) => {
    const { page } = await openScreen();
    await dropFiles(page, [
      { name: "plate.stl", bytes: plate },
      { name: "cube.stl", bytes: cube },
    ]);
    await waitForStatus(page, "Ready");
    const screen = await readScreen(page);
    expect([screen.subtitle, screen.stats]).toEqual(["plate.stl", plateStats]);
  });

  it("of notes.txt says Unsupported file type and keeps the model, list and stats", async ({
    openScreen,
  }) => {
    const { page, host } = await secondLaunchOver(openScreen, {
      launch: modelFile("assembly.3mf", "/m/assembly.3mf", assembly),
      status: "Ready · 3 models",
      path: "/m/other.stl",
      read: fail("The file could not be read."),
    });
    await waitForStatus(page, THREE_MF_ERROR);
    const before = await readScreen(page);
    expect(before.recovery).toEqual({ hint: THREE_MF_HINT, button: "Open in default app" });

    await dropFiles(page, [{ name: "notes.txt", bytes: brokenBytes }]);
    await waitForStatus(page, "Unsupported file type");
    const after = await readScreen(page);
    expect(after).toEqual({ ...before, status: "Unsupported file type", recovery: null });
    expect(await commandsCalled(host)).toEqual(["get_launch_model", "read_model_path"]);
  });

  it("of no file clears the overlay, the error, the hint and the source path", async ({
    openScreen,
  }) => {
    const { page } = await openFromDialog(openScreen, brokenThreeMf);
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
      status: IDLE,
      recovery: null,
      subtitle: IDLE,
      open: "Open",
    });
  });

  it("of a failing 3MF gives the advice without Open in default app", async ({ openScreen }) => {
    const { page, host } = await openScreen();
    await dropFiles(page, [{ name: "PART.3MF", bytes: brokenBytes }]);
    await waitForStatus(page, THREE_MF_ERROR);
    expect((await readScreen(page)).recovery).toEqual({ hint: THREE_MF_HINT, button: null });
    expect(await commandsCalled(host)).toEqual(["get_launch_model"]);
  });
});
