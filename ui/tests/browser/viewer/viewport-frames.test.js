// The viewport draws only when something visible changed: frames counted at rest, after each
// kind of change, through a drag and its inertia, and for a texture that arrives late.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";
import {
  BOX_QUADS,
  asciiPly,
  boxCorners,
  boxStl,
  toBase64,
} from "../../../../testkit/models/models.js";
import { cube, openViewer, threeBoxes, viewerHelpers } from "../viewer-page.js";

let page;
let pageErrors;
const { nextFrames, load } = viewerHelpers(() => page);

describe("drawing on demand", () => {
  const framesDrawn = () => page.evaluate(() => window.viewer.renderer.info.render.frame);
  // Waits until the view asks for no further frame.
  const atRest = () =>
    page.waitForFunction(() => window.viewer.animationFrame === 0, null, { timeout: 20000 });
  const cameraNow = () => page.evaluate(() => window.viewer.camera.position.toArray());
  const viewNow = () =>
    page.evaluate(() => [
      ...window.viewer.camera.position.toArray(),
      ...window.viewer.controls.target.toArray(),
    ]);

  test("the first frame is drawn, and then nothing while the view rests", async ({
    openTestPage,
  }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    await atRest();
    // The first frame, and one more after the observer's first report, which resets the canvas.
    expect(await framesDrawn()).toBe(2);
    await load("three boxes.3mf", threeBoxes);
    await atRest();
    const settled = await framesDrawn();
    await page.waitForTimeout(2000);
    expect(await framesDrawn()).toBe(settled);
    expect(await page.evaluate(() => window.viewer.animationFrame)).toBe(0);
  });

  // What changes the view, how it is done in the page, and whether it moves the camera.
  const CHANGES = [
    [
      "a resize",
      () => {
        document.getElementById("viewport").style.width = "500px";
      },
      false,
    ],
    ["a selection", () => window.viewer.selectModel(2), true],
    ["selecting the shown part again", () => window.viewer.selectModel(0), false],
    ["a load", () => window.viewer.loadModel("flat.stl", window.flatBytes), true],
    [
      "a wheel step",
      () =>
        window.viewer.renderer.domElement.dispatchEvent(
          new WheelEvent("wheel", { deltaY: 100, clientX: 320, clientY: 240, cancelable: true }),
        ),
      true,
    ],
    [
      "three requests of a tool at once",
      () => {
        for (let i = 0; i < 3; i += 1) window.viewer.requestFrame();
      },
      false,
    ],
  ];

  test.for(CHANGES)(
    "%s draws exactly one frame",
    async ([, change, movesCamera], { openTestPage }) => {
      ({ page, pageErrors } = await openViewer(openTestPage));
      await load("three boxes.3mf", threeBoxes);
      await page.evaluate(
        (data) => (window.flatBytes = window.testbed.fromBase64(data)),
        toBase64(boxStl([4, 2, 1])),
      );
      await atRest();
      const before = await framesDrawn();
      const viewBefore = await viewNow();
      await page.evaluate(change);
      await nextFrames(5);
      await atRest();
      expect(await framesDrawn()).toBe(before + 1);
      const viewAfter = await viewNow();
      const moved = Math.hypot(...viewAfter.map((value, i) => value - viewBefore[i]));
      expect(moved > 1e-9).toBe(movesCamera);
    },
  );

  test("a drag draws while it lasts and while its inertia decays, then stops", async ({
    openTestPage,
  }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    await load("cube.stl", cube);
    await atRest();
    const rested = await framesDrawn();

    await page.mouse.move(320, 240);
    await page.mouse.down();
    await page.mouse.move(360, 244, { steps: 4 });
    const dragging = await framesDrawn();
    expect(dragging).toBeGreaterThan(rested);
    // Held still, the button keeps the frames coming.
    await nextFrames(6);
    expect(await framesDrawn()).toBeGreaterThanOrEqual(dragging + 5);
    await page.mouse.move(420, 250, { steps: 5 });
    await page.mouse.up();

    // After the release the camera goes on turning, and each turn is drawn.
    const released = { frames: await framesDrawn(), camera: await cameraNow() };
    await nextFrames(10);
    expect(await framesDrawn()).toBeGreaterThanOrEqual(released.frames + 10);
    expect(await cameraNow()).not.toEqual(released.camera);

    await atRest();
    const settled = { frames: await framesDrawn(), camera: await cameraNow() };
    await page.waitForTimeout(2000);
    expect(await framesDrawn()).toBe(settled.frames);

    // Nothing of the inertia was cut off: a thousand more updates of the controls, as a loop
    // drawing every frame would make, move the camera by no visible amount.
    const drift = await page.evaluate(() => {
      const { camera, controls } = window.viewer;
      const start = camera.position.clone();
      for (let i = 0; i < 1000; i += 1) controls.update();
      return camera.position.distanceTo(start) / camera.position.distanceTo(controls.target);
    });
    expect(drift).toBeLessThan(2e-5);
  });

  test("a texture that finishes loading after the import is drawn", async ({ openTestPage }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    const result = await page.evaluate(async () => {
      const { viewer, testbed } = window;
      await viewer.loadModel("textured.3mf", await testbed.texturedThreeMf());
      const textures = [];
      viewer.modelRoot.traverse((node) => node.material?.map && textures.push(node.material.map));
      for (let waited = 0; waited < 10000; waited += 50) {
        if (textures.every((texture) => texture.image?.naturalWidth > 0)) break;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await testbed.nextFrames(3);
      return textures.map((texture) => ({
        loaded: texture.image?.naturalWidth > 0,
        version: texture.version,
        drawnVersion: viewer.renderer.properties.get(texture).__version,
      }));
    });
    expect(result.length).toBeGreaterThan(0);
    for (const texture of result) {
      expect(texture.loaded).toBe(true);
      expect(texture.version).toBeGreaterThan(0);
      expect(texture.drawnVersion).toBe(texture.version);
    }
  });
});

describe("freeing memory", () => {
  test("a replaced file's arrays are freed at once; the caller's bytes are left alone", async ({
    openTestPage,
  }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    await load("three boxes.3mf", threeBoxes);
    const result = await page.evaluate(async (data) => {
      const { viewer, testbed } = window;
      const arrays = (parts) => {
        const found = [];
        for (const part of parts) {
          part.object.traverse((node) => {
            if (!node.geometry) return;
            for (const attribute of Object.values(node.geometry.attributes)) {
              found.push(attribute.array);
            }
            if (node.geometry.index) found.push(node.geometry.index.array);
          });
        }
        return found;
      };
      const old = arrays(viewer.parts);
      const bytes = testbed.fromBase64(data);
      await viewer.loadModel("cube.stl", bytes);
      await testbed.nextFrames(2);
      return {
        oldArrays: old.length,
        oldBytes: old.reduce((sum, array) => sum + array.byteLength, 0),
        newBytes: arrays(viewer.parts).map((array) => array.byteLength),
        callerBytes: bytes.byteLength,
        expectedCallerBytes: atob(data).length,
      };
    }, toBase64(cube));
    expect(result.oldArrays).toBeGreaterThanOrEqual(6);
    expect(result.oldBytes).toBe(0);
    // The cube's positions, 36 vertices of 3 floats each: its faces are drawn flat, their
    // normals taken from the positions.
    expect(result.newBytes).toEqual([432]);
    expect(result.callerBytes).toBe(result.expectedCallerBytes);
    expect(pageErrors).toEqual([]);
  });
});

describe("shader programs", () => {
  test("the default materials' programs are built before the first file, so it builds none", async ({
    openTestPage,
  }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    const result = await page.evaluate(
      async (files) => {
        const { viewer, testbed } = window;
        const programs = () => viewer.renderer.info.programs.length;
        await testbed.nextFrames(2);
        const seen = { atRest: programs(), sceneChildren: viewer.scene.children.length };
        // A flat-shaded file (STL) and a smooth one (PLY, its normals from shared corners).
        for (const [name, data] of files) {
          await viewer.loadModel(name, testbed.fromBase64(data));
          await testbed.nextFrames(2);
          seen[name] = programs();
        }
        return { ...seen, sceneChildrenAfter: viewer.scene.children.length };
      },
      [
        ["cube.stl", toBase64(cube)],
        ["cube.ply", toBase64(asciiPly(boxCorners(), BOX_QUADS))],
      ],
    );
    // The lines' program and the two default materials'.
    expect(result.atRest).toBe(3);
    expect(result["cube.stl"]).toBe(3);
    expect(result["cube.ply"]).toBe(3);
    // The meshes that built them are no part of the scene between draws.
    expect(result.sceneChildrenAfter).toBe(result.sceneChildren);
    expect(pageErrors).toEqual([]);
  });

  test("a model in the scene by the view's first draw: that draw builds its program alone, the others come in a frame after it", async ({
    openTestPage,
  }) => {
    ({ page, pageErrors } = await openViewer(openTestPage));
    const result = await page.evaluate(async (data) => {
      const { testbed } = window;
      // The STL parser's module, loaded once, is at hand at once for the next STL.
      await window.viewer.loadModel("cube.stl", testbed.fromBase64(data));
      window.viewer.dispose();
      const viewer = testbed.createViewer(document.getElementById("viewport"));
      window.viewer = viewer;
      const draws = [];
      const render = viewer.renderer.render.bind(viewer.renderer);
      viewer.renderer.render = (...args) => {
        const withModel = viewer.modelRoot.children.length > 0;
        render(...args);
        draws.push({ withModel, programs: viewer.renderer.info.programs.length });
      };
      // With its parser at hand, an STL is read without waiting on anything, so it is in the
      // scene before a frame.
      await viewer.loadModel("cube.stl", testbed.fromBase64(data));
      await testbed.nextFrames(4);
      return { draws, sceneChildren: viewer.scene.children.length };
    }, toBase64(cube));
    // The lines' program and the flat one first; the smooth one in the next frame.
    expect(result.draws[0]).toEqual({ withModel: true, programs: 2 });
    expect(result.draws.at(-1)).toEqual({ withModel: true, programs: 3 });
    expect(result.draws.length).toBeGreaterThanOrEqual(2);
    expect(pageErrors).toEqual([]);
  });
});
