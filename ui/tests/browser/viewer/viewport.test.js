// The viewport in a real browser with real WebGL: overlapping loads, input and start-up failure.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";
import { cube, expectSameView, openViewer, viewerHelpers } from "../viewer-page.js";

let page;
let pageErrors;
const open = async (...args) => ({ page, pageErrors } = await openViewer(...args));
const { describeView, nextFrames, load } = viewerHelpers(() => page);

describe("overlapping loads", () => {
  // A viewer whose importer hands out parts only when the test releases them, one per file.
  async function openWithManualImporter(openTestPage) {
    await open(openTestPage, { createViewer: false });
    await page.evaluate(() => {
      const { THREE, createViewer, watchDisposal } = window.testbed;
      const pending = {};
      const importer = {
        importModel(fileName) {
          return new Promise((resolve, reject) => {
            pending[fileName] = {
              finish() {
                const size = fileName.length;
                const mesh = new THREE.Mesh(
                  new THREE.BoxGeometry(size, 1, 1),
                  new THREE.MeshStandardMaterial(),
                );
                const parts = [
                  { name: fileName, object: mesh, stats: { vertices: 24, faces: 12, size } },
                ];
                pending[fileName].watched = watchDisposal(parts);
                resolve(parts);
              },
              fail: () => reject(new Error(`cannot read ${fileName}`)),
            };
          });
        },
        disposeParts(parts) {
          for (const { object } of parts) {
            object.geometry.dispose();
            object.material.dispose();
          }
        },
      };
      window.pending = pending;
      window.outcomes = {};
      window.viewer = createViewer(document.getElementById("viewport"), { importer });
      // Each load aborts the one before it, as the screen does.
      let latest;
      window.startLoad = (fileName) => {
        latest?.abort();
        latest = new AbortController();
        return window.viewer.loadModel(fileName, new Uint8Array(), { signal: latest.signal }).then(
          (entries) => (window.outcomes[fileName] = { names: entries.map((e) => e.name) }),
          (error) => (window.outcomes[fileName] = { error: error.message, name: error.name }),
        );
      };
    });
  }

  function shownName() {
    return page.evaluate(() =>
      window.viewer.modelRoot.children.map((c) => c.geometry.parameters.width),
    );
  }

  test("an older load that finishes last gives way to the newer one and releases its parts", async ({
    openTestPage,
  }) => {
    await openWithManualImporter(openTestPage);
    const result = await page.evaluate(async () => {
      window.startLoad("old.stl");
      window.startLoad("newer.stl");
      window.pending["newer.stl"].finish();
      await window.testbed.nextFrames(1);
      window.pending["old.stl"].finish();
      await window.testbed.nextFrames(1);
      return {
        outcomes: window.outcomes,
        parts: window.viewer.parts.map((p) => p.name),
        oldReleased: window.pending["old.stl"].watched,
        newerReleased: window.pending["newer.stl"].watched,
      };
    });
    expect(result.outcomes["newer.stl"]).toEqual({ names: ["newer.stl"] });
    expect(result.outcomes["old.stl"]).toEqual({
      error: "A newer file was opened before this one finished loading.",
      name: "AbortError",
    });
    expect(result.parts).toEqual(["newer.stl"]);
    expect(result.oldReleased).toMatchObject({ disposedGeometries: 1, disposedMaterials: 1 });
    expect(result.newerReleased).toMatchObject({ disposedGeometries: 0, disposedMaterials: 0 });
    expect(await shownName()).toEqual(["newer.stl".length]);
  });

  test("an older load that finishes first never shows; the newer one does", async ({
    openTestPage,
  }) => {
    await openWithManualImporter(openTestPage);
    const result = await page.evaluate(async () => {
      window.startLoad("first.stl");
      await window.testbed.nextFrames(1);
      window.pending["first.stl"].finish();
      await window.testbed.nextFrames(1);
      window.startLoad("old.stl");
      window.startLoad("newest.stl");
      window.pending["old.stl"].finish();
      await window.testbed.nextFrames(1);
      const whileWaiting = window.viewer.parts.map((p) => p.name);
      window.pending["newest.stl"].finish();
      await window.testbed.nextFrames(1);
      return {
        whileWaiting,
        outcomes: window.outcomes,
        parts: window.viewer.parts.map((p) => p.name),
        firstReleased: window.pending["first.stl"].watched.disposedGeometries,
      };
    });
    expect(result.whileWaiting).toEqual(["first.stl"]);
    expect(result.outcomes["old.stl"].name).toBe("AbortError");
    expect(result.outcomes["newest.stl"]).toEqual({ names: ["newest.stl"] });
    expect(result.parts).toEqual(["newest.stl"]);
    expect(result.firstReleased).toBe(1);
  });

  test("a newer load that fails leaves the view as it was before both", async ({
    openTestPage,
  }) => {
    await openWithManualImporter(openTestPage);
    const result = await page.evaluate(async () => {
      window.startLoad("shown.stl");
      window.pending["shown.stl"].finish();
      await window.testbed.nextFrames(1);
      window.startLoad("old.stl");
      window.startLoad("bad.stl");
      window.pending["bad.stl"].fail();
      window.pending["old.stl"].finish();
      await window.testbed.nextFrames(1);
      return { outcomes: window.outcomes, parts: window.viewer.parts.map((p) => p.name) };
    });
    expect(result.outcomes["bad.stl"]).toEqual({ error: "cannot read bad.stl", name: "Error" });
    expect(result.outcomes["old.stl"].name).toBe("AbortError");
    expect(result.parts).toEqual(["shown.stl"]);
    expect(await shownName()).toEqual(["shown.stl".length]);
  });

  test("a load still running at dispose releases its parts when it finishes", async ({
    openTestPage,
  }) => {
    await openWithManualImporter(openTestPage);
    const result = await page.evaluate(async () => {
      window.startLoad("late.stl");
      window.viewer.dispose();
      window.pending["late.stl"].finish();
      await window.testbed.nextFrames(1);
      return {
        outcome: window.outcomes["late.stl"],
        released: window.pending["late.stl"].watched.disposedGeometries,
        shown: window.viewer.modelRoot.children.length,
      };
    });
    expect(result.outcome.name).toBe("AbortError");
    expect(result).toMatchObject({ released: 1, shown: 0 });
    expect(pageErrors).toEqual([]);
  });
});

describe("input", () => {
  test("arrow keys leave the camera where it is, while a drag orbits it", async ({
    openTestPage,
  }) => {
    await open(openTestPage);
    await load("cube.stl", cube);
    await nextFrames(3);
    const before = await describeView();
    await page.mouse.click(320, 240);
    for (const key of ["ArrowUp", "ArrowLeft", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowUp"]) {
      await page.keyboard.press(key);
    }
    await nextFrames(10);
    const afterKeys = await describeView();
    expectSameView(afterKeys, before);

    // The same key presses do reach the controls once a keyboard listener is attached, so the
    // check above would see a camera that moved.
    await page.evaluate(() => window.viewer.controls.listenToKeyEvents(window));
    for (const key of ["ArrowUp", "ArrowLeft"]) await page.keyboard.press(key);
    await nextFrames(3);
    expect((await describeView()).target).not.toEqual(before.target);
    await page.evaluate(() => window.viewer.controls.stopListenToKeyEvents());

    await page.mouse.move(320, 240);
    await page.mouse.down();
    await page.mouse.move(420, 250, { steps: 5 });
    await page.mouse.up();
    await nextFrames(5);
    expect((await describeView()).camera).not.toEqual(afterKeys.camera);
  });

  test("the context menu on the canvas is suppressed", async ({ openTestPage }) => {
    await open(openTestPage);
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      window.viewer.renderer.domElement.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(true);
  });
});

describe("without WebGL", () => {
  test("creation fails with a message the screen can show and leaves no canvas", async ({
    openTestPage,
  }) => {
    await open(openTestPage, { createViewer: false });
    const result = await page.evaluate(() => {
      const { createViewer, WEBGL_UNAVAILABLE_MESSAGE } = window.testbed;
      const container = document.getElementById("viewport");
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind.startsWith("webgl") ? null : original.call(this, kind, ...rest);
      };
      try {
        createViewer(container);
        return { created: true };
      } catch (error) {
        return {
          isError: error instanceof Error,
          message: error.message,
          expected: WEBGL_UNAVAILABLE_MESSAGE,
          children: container.children.length,
          canvases: document.querySelectorAll("canvas").length,
        };
      } finally {
        HTMLCanvasElement.prototype.getContext = original;
      }
    });
    expect(result).toEqual({
      isError: true,
      message: "The 3D view could not start because this system offers no WebGL graphics.",
      expected: "The 3D view could not start because this system offers no WebGL graphics.",
      children: 0,
      canvases: 0,
    });
    await nextFrames(3);
    expect(pageErrors).toEqual([]);
  });
});
