// The viewport in a real browser with real WebGL: loading and selecting parts, and releasing GPU
// resources.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";
import { cube, expectSameView, openViewer, threeBoxes, viewerHelpers } from "../viewer-page.js";

let page;
let pageErrors;
const open = async (...args) => ({ page, pageErrors } = await openViewer(...args));
const { describeView, nextFrames, load, select } = viewerHelpers(() => page);

describe("loading and selecting", () => {
  test("a three-part file opens on its whole build, each part framed alone when chosen", async ({
    openTestPage,
  }) => {
    await open(openTestPage);
    const entries = await load("three boxes.3mf", threeBoxes);
    expect(entries.map((entry) => entry.whole ?? false)).toEqual([true, false, false, false]);
    expect(entries.slice(1).map((entry) => entry.name)).toEqual(["Left", "Middle", "Model 3"]);
    expect(entries.map((entry) => entry.stats)).toEqual([
      // The three boxes where the build puts them: x from -1 to 40, y from -1 to 20, z from -1 to 5.
      { vertices: 24, faces: 36, boundingBox: { x: 41, y: 21, z: 6 } },
      { vertices: 8, faces: 12, boundingBox: { x: 10, y: 20, z: 5 } },
      { vertices: 8, faces: 12, boundingBox: { x: 2, y: 2, z: 2 } },
      { vertices: 8, faces: 12, boundingBox: { x: 40, y: 2, z: 4 } },
    ]);
    await nextFrames(2);
    const view = await describeView();
    expect(view.partCount).toBe(4);
    expect(view.selectedIndex).toBe(0);
    expect(view.shownObjects).toEqual([0]);
    expect(view.outsideScene).toBe(3);

    expect(await select(1)).toEqual({ stats: entries[1].stats });
    const first = await describeView();
    expect(first.shownObjects).toEqual([1]);
    expect(first.outsideScene).toBe(3);
    // Part 1 is the 10 by 20 by 5 box; 3MF is Z-up, so it lies 5 high and 20 deep, and its
    // largest side, 20, scales to 3.8.
    first.camera.forEach((value, i) => expect(value).toBeCloseTo([5.13, 3.42, 5.89][i], 5));
    first.target.forEach((value, i) => expect(value).toBeCloseTo([0, 0.475, 0][i], 5));
    expect(first.near).toBeCloseTo(0.0038, 9);

    expect(await select(3)).toEqual({ stats: entries[3].stats });
    const last = await describeView();
    expect(last.shownObjects).toEqual([3]);
    expect(last.selectedIndex).toBe(3);
    expect(last.outsideScene).toBe(3);
    // The 40 by 2 by 4 box stands 4 high once turned Z-up.
    last.target.forEach((value, i) => expect(value).toBeCloseTo([0, 0.19, 0][i], 5));
    last.camera.forEach((value, i) => expect(value).toBeCloseTo([5.13, 3.42, 5.89][i], 5));
  });

  test("selecting the shown part again puts the camera back where framing put it", async ({
    openTestPage,
  }) => {
    await open(openTestPage);
    await load("three boxes.3mf", threeBoxes);
    await select(1);
    const framed = await describeView();
    await page.evaluate(() => {
      window.viewer.camera.position.set(-7, 1, 2);
      window.viewer.controls.target.set(1, 1, 1);
    });
    expect(await select(1)).toEqual({
      stats: { vertices: 8, faces: 12, boundingBox: { x: 10, y: 20, z: 5 } },
    });
    const reframed = await describeView();
    reframed.camera.forEach((value, i) => expect(value).toBeCloseTo(framed.camera[i], 9));
    expect(reframed.target).toEqual(framed.target);
  });

  // The state in which the selection is tried, and the indices that name no part.
  const MISSING = [
    ["before any load", null, [0, 1, -1, 5]],
    ["after a three-part load", "3mf", [4, 5, -1, 0.5, Number.NaN, "1", null]],
    ["after a one-part load", "stl", [1, -1, 2.5, Infinity]],
  ];

  test.for(MISSING)(
    "selecting a missing part %s fails and changes nothing",
    async ([, kind, indices], { openTestPage }) => {
      await open(openTestPage);
      if (kind === "3mf") await load("three boxes.3mf", threeBoxes);
      if (kind === "stl") await load("cube.stl", cube);
      if (kind === "3mf") expect(await select(1)).toHaveProperty("stats");
      const before = await describeView();
      for (const index of indices) {
        expect(await select(index)).toEqual({ error: "Model not found" });
      }
      expectSameView(await describeView(), before);
    },
  );

  test("a failed load after a good one leaves parts, selection and view as they were", async ({
    openTestPage,
  }) => {
    await open(openTestPage);
    await load("three boxes.3mf", threeBoxes);
    await select(1);
    const watched = await page.evaluate(() => {
      window.watched = window.testbed.watchDisposal(window.viewer.parts);
      window.partsBefore = window.viewer.parts;
      return window.watched;
    });
    expect(watched.geometries).toBeGreaterThanOrEqual(3);
    const before = await describeView();

    const failures = [
      ["notes.txt", new Uint8Array([1, 2, 3]), "Unsupported file type: .txt"],
      ["broken.3mf", new Uint8Array([0x50, 0x4b, 3, 4, 9, 9, 9]), null],
    ];
    for (const [fileName, bytes, message] of failures) {
      const result = await load(fileName, bytes);
      expect(result).toHaveProperty("error");
      if (message) expect(result.error).toBe(message);
      expect(result.name).not.toBe("AbortError");
    }
    await nextFrames(2);
    expectSameView(await describeView(), before);
    expect(await page.evaluate(() => window.viewer.parts === window.partsBefore)).toBe(true);
    const after = await page.evaluate(() => window.watched);
    expect([after.disposedGeometries, after.disposedMaterials]).toEqual([0, 0]);
  });
});

describe("releasing resources", () => {
  test("the next load releases every part of the previous file, and dispose the rest", async ({
    openTestPage,
  }) => {
    await open(openTestPage);
    await load("three boxes.3mf", threeBoxes);
    await nextFrames(2);
    const first = await page.evaluate(() => {
      window.firstFile = window.testbed.watchDisposal(window.viewer.parts);
      return { ...window.firstFile, memory: { ...window.viewer.renderer.info.memory } };
    });
    expect(first.geometries).toBeGreaterThanOrEqual(3);
    expect(first.memory.geometries).toBeGreaterThanOrEqual(3);

    await load("cube.stl", cube);
    await nextFrames(2);
    const second = await page.evaluate(() => {
      window.secondFile = window.testbed.watchDisposal(window.viewer.parts);
      return {
        firstFile: window.firstFile,
        secondFile: window.secondFile,
        memory: { ...window.viewer.renderer.info.memory },
      };
    });
    expect(second.firstFile.disposedGeometries).toBe(second.firstFile.geometries);
    expect(second.firstFile.disposedMaterials).toBe(second.firstFile.materials);
    expect(second.secondFile).toMatchObject({ geometries: 1, materials: 1, disposedGeometries: 0 });
    // The grid, the axes and the one shown cube remain on the GPU.
    expect(second.memory.geometries).toBe(3);

    const disposed = await page.evaluate(async () => {
      const { viewer, testbed } = window;
      const container = document.getElementById("viewport");
      const canvas = viewer.renderer.domElement;
      const frame = viewer.renderer.info.render.frame;
      const grid = viewer.scene.children[1];
      let gridReleased = false;
      grid.geometry.addEventListener("dispose", () => (gridReleased = true));
      viewer.dispose();
      await testbed.nextFrames(4);
      return {
        secondFile: window.secondFile,
        parts: viewer.parts.length,
        shown: viewer.modelRoot.children.length,
        containerChildren: container.children.length,
        canvasInPage: canvas.isConnected,
        framesAfterDispose: viewer.renderer.info.render.frame - frame,
        gridReleased,
        touchAction: canvas.style.touchAction,
        contextLost: viewer.renderer.getContext().isContextLost(),
      };
    });
    expect(disposed.secondFile.disposedGeometries).toBe(1);
    expect(disposed.secondFile.disposedMaterials).toBe(1);
    expect(disposed).toMatchObject({
      parts: 0,
      shown: 0,
      containerChildren: 0,
      canvasInPage: false,
      framesAfterDispose: 0,
      gridReleased: true,
      touchAction: "auto",
      contextLost: true,
    });
    expect(pageErrors).toEqual([]);
  });
});
