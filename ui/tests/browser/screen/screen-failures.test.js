// The screen's flows in Chromium against a fake host: files from a second launch, failures and
// their advice, several models, loads that overlap, and a screen without a 3D view.
import { describe, expect } from "vitest";
import { UNREADABLE_MODEL_DATA_ERROR } from "../../../texts.js";
import { WEBGL_UNAVAILABLE_MESSAGE } from "../../../viewer/scene/viewport.js";
import { test as it } from "../fixtures.js";
import { fail, hold, modelFile, ok } from "../fake-host.js";
import { heldSecondLaunches, openFromDialog, secondLaunchOver } from "../screen-steps.js";
import { boxesThreeMf } from "../../../../testkit/models/threemf.js";
import {
  EMPTY_STATE,
  IDLE,
  THREE_MF_ERROR,
  THREE_MF_HINT,
  assembly,
  brokenBytes,
  brokenThreeMf,
  cube,
  cubeStats,
  plate,
  plateStats,
  withoutWebGl,
} from "../screen-cases.js";
import {
  clickButton,
  clickModel,
  commandsCalled,
  dropFiles,
  readScreen,
  waitForOpenFileListener,
  waitForStatus,
} from "../screen-page.js";

describe("files from a second launch", () => {
  it("reads the path from the open-file event and shows the file", async ({ openScreen }) => {
    const { page, host } = await openScreen({
      read_model_path: ok(modelFile("cube.stl", "/models/cube.stl", cube)),
    });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/models/cube.stl");
    await waitForStatus(page, "Ready");
    expect((await readScreen(page)).stats).toEqual(cubeStats);
    expect((await host.calls()).at(-1)).toEqual({
      cmd: "read_model_path",
      args: { filePath: "/models/cube.stl", byRoute: true },
    });
  });

  it("falls back to the event's path when the record has none", async ({ openScreen }) => {
    const { page, host } = await openScreen({
      read_model_path: ok({ ...modelFile("broken.3mf", null, brokenBytes) }),
      open_in_default_app: ok(null),
    });
    await waitForOpenFileListener(host);
    await host.emit("open-file", "/downloads/broken.3mf");
    await waitForStatus(page, THREE_MF_ERROR);
    await clickButton(page, "Open in default app");
    await expect
      .poll(() => host.calls().then((calls) => calls.at(-1)))
      .toEqual({ cmd: "open_in_default_app", args: { filePath: "/downloads/broken.3mf" } });
  });
});

describe("failures and advice", () => {
  it("a failing 3MF from the dialog offers Open in default app, which asks the host", async ({
    openScreen,
  }) => {
    const { page, host } = await openFromDialog(openScreen, brokenThreeMf, {
      open_in_default_app: ok(null),
    });
    await waitForStatus(page, THREE_MF_ERROR);
    const screen = await readScreen(page);
    // The window is empty again, and its advice opens the file that failed.
    expect(screen).toMatchObject({
      subtitle: IDLE,
      stats: null,
      recovery: { hint: THREE_MF_HINT, button: "Open in default app" },
    });
    await clickButton(page, "Open in default app");
    await expect
      .poll(() => host.calls().then((calls) => calls.at(-1)))
      .toEqual({ cmd: "open_in_default_app", args: { filePath: "/work/broken.3mf" } });
    expect((await readScreen(page)).status).toBe(THREE_MF_ERROR);
  });

  it("a failing Open in default app shows the host's text and keeps the advice", async ({
    openScreen,
  }) => {
    const { page, host } = await openFromDialog(openScreen, brokenThreeMf, {
      open_in_default_app: fail("No application is registered for this file."),
    });
    await waitForStatus(page, THREE_MF_ERROR);
    await clickButton(page, "Open in default app");
    await waitForStatus(page, "No application is registered for this file.");
    expect((await readScreen(page)).recovery).toEqual({
      hint: THREE_MF_HINT,
      button: "Open in default app",
    });
    expect(await commandsCalled(host)).toContain("open_in_default_app");
  });

  it("a host failure while a 3MF is shown gives the 3MF advice and keeps the model", async ({
    openScreen,
  }) => {
    const { page, shown } = await secondLaunchOver(openScreen, {
      launch: modelFile("assembly.3mf", "/m/assembly.3mf", assembly),
      status: "Ready · 3 models",
      path: "/m/missing.stl",
      read: fail("The file does not exist."),
    });
    await waitForStatus(page, THREE_MF_ERROR);
    expect(await readScreen(page)).toEqual({
      ...shown,
      status: THREE_MF_ERROR,
      recovery: { hint: THREE_MF_HINT, button: "Open in default app" },
    });
  });

  it.for([
    ["a message naming 3MF in any case", "cube.stl", "Bad 3mf relationship part", THREE_MF_ERROR],
    ["any other host failure", "cube.stl", "The file does not exist.", "The file does not exist."],
  ])("%s", async ([, shownName, message, expected], { openScreen }) => {
    const { page } = await secondLaunchOver(openScreen, {
      launch: modelFile(shownName, `/m/${shownName}`, cube),
      status: "Ready",
      path: "/m/next.stl",
      read: fail(message),
    });
    await waitForStatus(page, expected);
    const screen = await readScreen(page);
    expect(screen.subtitle).toBe(shownName);
    expect(screen.stats).toEqual(cubeStats);
    expect(screen.recovery === null).toBe(expected !== THREE_MF_ERROR);
  });
});

describe("damaged data", () => {
  it.for([
    ["in pieces", 5],
    ["whole", 0],
  ])(
    "that came %s is refused with a message, and the model shown stays",
    async ([, size], { openScreen }) => {
      const damaged = { fileName: "next.stl", filePath: "/m/next.stl", data: "c29s!WQ=".repeat(3) };
      const { page, host } = await secondLaunchOver(openScreen, {
        launch: modelFile("cube.stl", "/m/cube.stl", cube),
        status: "Ready",
        path: "/m/next.stl",
        read: size ? hold() : ok(damaged),
      });
      if (size) {
        await expect.poll(() => host.held()).toEqual(["read_model_path"]);
        await host.releaseInPieces("read_model_path", damaged, size);
      }
      await waitForStatus(page, UNREADABLE_MODEL_DATA_ERROR);
      const screen = await readScreen(page);
      expect(screen.stats).toEqual(cubeStats);
      expect(screen.recovery).toBeNull();
    },
  );
});

describe("several models", () => {
  it("lists them, switches on a click and ignores a click on the selected one", async ({
    openScreen,
  }) => {
    const { page } = await openScreen({
      get_launch_model: ok(modelFile("assembly.3mf", "/m/assembly.3mf", assembly)),
    });
    await waitForStatus(page, "Ready · 3 models");

    await clickModel(page, 3);
    let screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([false, false, false, true]);
    expect(screen.stats).toEqual({
      Vertices: "24",
      Faces: "36",
      "Bounding box": "26.000 x 8.000 x 8.000 mm",
    });

    await clickModel(page, 3);
    screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([false, false, false, true]);
    expect(screen.status).toBe("Ready · 3 models");

    await clickModel(page, 2);
    screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([false, false, true, false]);
    expect(screen.stats).toEqual({
      Vertices: "16",
      Faces: "24",
      "Bounding box": "11.000 x 60.000 x 5.000 mm",
    });

    // All parts together again.
    await clickModel(page, 0);
    screen = await readScreen(page);
    expect(screen.models.entries.map((entry) => entry.active)).toEqual([true, false, false, false]);
    expect(screen.stats.Vertices).toBe("48");
  });

  it("a file with one model shows Ready and no list", async ({ openScreen }) => {
    const { page } = await openScreen({
      get_launch_model: ok(
        modelFile("one.3mf", "/m/one.3mf", boxesThreeMf([{ name: "Solo", size: [1, 2, 3] }])),
      ),
    });
    await waitForStatus(page, "Ready");
    const screen = await readScreen(page);
    expect(screen.models).toBeNull();
    expect(screen.stats["Bounding box"]).toBe("1.000 x 2.000 x 3.000 mm");
  });
});

describe("overlapping loads", () => {
  it("a newer drop wins over an older open-file that answers later", async ({ openScreen }) => {
    const { page, host } = await heldSecondLaunches(openScreen, ["/m/plate.stl"]);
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

  it("stays loading until the newest load ends; the older outcome changes nothing", async ({
    openScreen,
  }) => {
    const { page, host } = await heldSecondLaunches(openScreen, ["/m/first.stl", "/m/second.stl"]);

    await host.release("read_model_path", fail("The first file vanished."));
    await page.waitForTimeout(500);
    let screen = await readScreen(page);
    expect(screen).toMatchObject({ open: "Loading", openDisabled: true, spin: true, status: IDLE });

    await host.release("read_model_path", ok(modelFile("second.stl", "/m/second.stl", plate)));
    await waitForStatus(page, "Ready");
    screen = await readScreen(page);
    expect([screen.subtitle, screen.stats]).toEqual(["second.stl", plateStats]);
  });

  it("an older success that arrives first never reaches the screen", async ({ openScreen }) => {
    const { page, host } = await heldSecondLaunches(openScreen, ["/m/first.stl", "/m/second.stl"]);

    await host.release("read_model_path", ok(modelFile("first.stl", "/m/first.stl", cube)));
    await page.waitForTimeout(1000);
    expect(await readScreen(page)).toMatchObject({ subtitle: IDLE, stats: null, open: "Loading" });

    await host.release("read_model_path", fail("The second file vanished."));
    await waitForStatus(page, "The second file vanished.");
    expect(await readScreen(page)).toMatchObject({ subtitle: IDLE, stats: null });
  });

  it("a drop during a slow viewer load replaces it without mixing the two", async ({
    openScreen,
  }) => {
    const { page, host } = await openScreen({ open_model_file: hold() });
    await clickButton(page, "Open");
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
  it("says the view could not start, and the rest of the screen still works", async ({
    openScreen,
  }) => {
    const { page, host } = await openScreen(
      { open_model_file: ok(modelFile("cube.stl", "/m/cube.stl", cube)) },
      { initScripts: [withoutWebGl] },
    );
    await expect.poll(() => readScreen(page).then((s) => s.status)).toBe(WEBGL_UNAVAILABLE_MESSAGE);
    expect((await readScreen(page)).emptyState).toBe(EMPTY_STATE);

    await clickButton(page, "Open");
    await waitForStatus(page, WEBGL_UNAVAILABLE_MESSAGE);
    expect(await commandsCalled(host)).toEqual(["get_launch_model", "open_model_file"]);
    await clickButton(page, "About");
    expect((await readScreen(page)).about).toBe(true);
  });
});
