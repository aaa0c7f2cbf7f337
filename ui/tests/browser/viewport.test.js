// The viewport in a real browser with real WebGL (software rendering): creation, size tracking,
// pixel ratio, loading and selecting parts, releasing GPU resources, input and start-up failure.
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { launchChromium, startViteServer } from "./harness.js";
import { boxStl, boxesThreeMf, toBase64 } from "./viewport-fixtures.js";

let server;
let browser;
let page;
let pageErrors;

beforeAll(async () => {
  server = await startViteServer();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

// Opens the test page (optionally emulating a device pixel ratio) and creates a viewer in it.
async function openViewer({ deviceScaleFactor, createViewer = true } = {}) {
  page = await browser.context.newPage();
  pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error.message));
  if (deviceScaleFactor) {
    const session = await page.context().newCDPSession(page);
    await session.send("Emulation.setDeviceMetricsOverride", {
      width: 800,
      height: 600,
      deviceScaleFactor,
      mobile: false,
    });
  }
  await page.goto(`${server.url}/tests/browser/pages/viewer.html`);
  await page.waitForFunction(() => window.testbedReady === true);
  if (createViewer) {
    await page.evaluate(() => {
      window.viewer = window.testbed.createViewer(document.getElementById("viewport"));
    });
  }
}

const describeView = () => page.evaluate(() => window.testbed.describeViewer(window.viewer));
const nextFrames = (count = 3) => page.evaluate((n) => window.testbed.nextFrames(n), count);

// Loads a file into the page's viewer; resolves to the entries or to {error} on rejection.
function load(fileName, bytes) {
  return page.evaluate(
    async ({ fileName, data }) => {
      try {
        return await window.viewer.loadModel(fileName, window.testbed.fromBase64(data));
      } catch (error) {
        return { error: error.message, name: error.name };
      }
    },
    { fileName, data: toBase64(bytes) },
  );
}

// The orbit controls rebuild the camera position from angles on every frame, which moves it by
// a few units in the last place; anything larger is a real change of the view.
function expectSameView(actual, expected) {
  if (typeof expected === "number") {
    expect(actual).toBeCloseTo(expected, 9);
  } else if (expected !== null && typeof expected === "object") {
    expect(Object.keys(actual)).toEqual(Object.keys(expected));
    for (const key of Object.keys(expected)) expectSameView(actual[key], expected[key]);
  } else {
    expect(actual).toEqual(expected);
  }
}

function select(index) {
  return page.evaluate((index) => {
    try {
      return { stats: window.viewer.selectModel(index) };
    } catch (error) {
      return { error: error.message };
    }
  }, index);
}

const THREE_BOXES = [
  { name: "  Left  ", min: [0, 0, 0], max: [10, 20, 5] },
  { name: "Middle", min: [-1, -1, -1], max: [1, 1, 1] },
  { min: [0, 0, 0], max: [40, 2, 4] },
];
const threeBoxes = boxesThreeMf(THREE_BOXES);
const cube = boxStl([0, 0, 0], [2, 2, 2]);

describe("creation", () => {
  test("builds the scene, camera, renderer and controls as described", async () => {
    await openViewer();
    const created = await page.evaluate(() => {
      const { THREE } = window.testbed;
      const { scene, camera, renderer, controls, modelRoot } = window.viewer;
      const hex = (color) => color.getHex();
      const vertexColours = (helper) => {
        const colours = new Set();
        const attribute = helper.geometry.getAttribute("color");
        for (let i = 0; i < attribute.count; i += 1) {
          colours.add(new THREE.Color().fromBufferAttribute(attribute, i).getHex());
        }
        return [...colours].sort((a, b) => a - b);
      };
      const boxOf = (object) => {
        const box = new THREE.Box3().setFromObject(object);
        return { min: box.min.toArray(), max: box.max.toArray() };
      };
      const [root, grid, axes, sky, key, fill] = scene.children;
      const attributes = renderer.getContext().getContextAttributes();
      return {
        keys: Object.keys(window.viewer),
        childCount: scene.children.length,
        rootIsFirst: root === modelRoot && root.isGroup && root.children.length === 0,
        rootIdentity: root.matrix.equals(new THREE.Matrix4()),
        background: hex(scene.background),
        fog: scene.fog,
        environment: scene.environment,
        grid: {
          isGrid: grid.type === "GridHelper",
          box: boxOf(grid),
          lines: grid.geometry.getAttribute("position").count / 2,
          colours: vertexColours(grid),
        },
        axes: {
          isAxes: axes.type === "AxesHelper",
          box: boxOf(axes),
        },
        sky: [sky.isHemisphereLight, hex(sky.color), hex(sky.groundColor), sky.intensity],
        key: [key.isDirectionalLight, hex(key.color), key.intensity, key.position.toArray()],
        fill: [fill.isDirectionalLight, hex(fill.color), fill.intensity, fill.position.toArray()],
        lightTargets: [key.target.position.toArray(), fill.target.position.toArray()],
        shadows: [renderer.shadowMap.enabled, key.castShadow, fill.castShadow],
        toneMapping: renderer.toneMapping,
        colourSpace: renderer.outputColorSpace,
        antialias: attributes.antialias,
        alpha: attributes.alpha,
        powerPreference: attributes.powerPreference,
        fov: camera.fov,
        damping: [controls.enableDamping, controls.dampingFactor],
        controlDefaults: [
          controls.enableRotate,
          controls.enableZoom,
          controls.enablePan,
          controls.screenSpacePanning,
          controls.autoRotate,
          controls.zoomToCursor,
          controls.minDistance,
          controls.maxDistance,
        ],
        keyListener: controls._domElementKeyEvents,
        containerChildren: [...document.getElementById("viewport").children].map((e) =>
          e === renderer.domElement ? "canvas" : e.tagName,
        ),
        parts: window.viewer.parts,
        animationFrame: window.viewer.animationFrame,
      };
    });

    expect(created.keys).toEqual([
      "scene",
      "camera",
      "renderer",
      "controls",
      "modelRoot",
      "resizeObserver",
      "animationFrame",
      "parts",
      "selectedIndex",
      "loadModel",
      "selectModel",
      "dispose",
    ]);
    expect(created.childCount).toBe(6);
    expect(created.rootIsFirst).toBe(true);
    expect(created.rootIdentity).toBe(true);
    expect(created.background).toBe(0x101114);
    expect(created.fog).toBeNull();
    expect(created.environment).toBeNull();
    expect(created.grid.isGrid).toBe(true);
    expect(created.grid.box).toEqual({ min: [-4, 0, -4], max: [4, 0, 4] });
    expect(created.grid.lines).toBe(34);
    expect(created.grid.colours).toEqual([0x252a31, 0x4f5966]);
    expect(created.axes.isAxes).toBe(true);
    expect(created.axes.box).toEqual({ min: [0, 0, 0], max: [2, 2, 2] });
    expect(created.sky).toEqual([true, 0xffffff, 0x20242c, 2.2]);
    expect(created.key).toEqual([true, 0xffffff, 2.8, [4, 6, 5]]);
    expect(created.fill).toEqual([true, 0xbfd7ff, 1.1, [-4, 2, -3]]);
    expect(created.lightTargets).toEqual([
      [0, 0, 0],
      [0, 0, 0],
    ]);
    expect(created.shadows).toEqual([false, false, false]);
    expect(created.toneMapping).toBe(0);
    expect(created.colourSpace).toBe("srgb");
    expect(created.antialias).toBe(true);
    expect(created.alpha).toBe(false);
    expect(created.powerPreference).toBe("high-performance");
    expect(created.fov).toBe(45);
    expect(created.damping).toEqual([true, 0.08]);
    expect(created.controlDefaults).toEqual([true, true, true, true, false, false, 0, Infinity]);
    expect(created.keyListener).toBeNull();
    expect(created.containerChildren).toEqual(["canvas"]);
    expect(created.parts).toEqual([]);
    expect(Number.isInteger(created.animationFrame)).toBe(true);

    const view = await describeView();
    expectSameView(view.camera, [4, 3, 5]);
    expect(view.target).toEqual([0, 0, 0]);
    expect([view.near, view.far]).toEqual([0.01, 5000]);
    expect(view.aspect).toBeCloseTo(640 / 480, 12);
    expect(view.selectedIndex).toBe(0);
    expect(view.shownObjects).toEqual([]);
    const looksAtOrigin = await page.evaluate(() => {
      const { camera } = window.viewer;
      const direction = camera.getWorldDirection(new window.testbed.THREE.Vector3());
      return direction.dot(camera.position.clone().negate().normalize());
    });
    expect(looksAtOrigin).toBeCloseTo(1, 9);
  });

  test("draws on every animation frame and keeps the frame id current", async () => {
    await openViewer();
    const before = await page.evaluate(() => ({
      frame: window.viewer.renderer.info.render.frame,
      id: window.viewer.animationFrame,
    }));
    await nextFrames(5);
    const after = await page.evaluate(() => ({
      frame: window.viewer.renderer.info.render.frame,
      id: window.viewer.animationFrame,
    }));
    expect(after.frame - before.frame).toBeGreaterThanOrEqual(4);
    expect(after.id).toBeGreaterThan(before.id);
  });
});

describe("size tracking", () => {
  // container size, pixel ratio, expected aspect, canvas CSS size, drawing buffer size.
  const SIZES = [
    [300, 150, 1, 2, [300, 150], [300, 150]],
    [0, 0, 1, 1, [1, 1], [1, 1]],
    [101, 0, 1, 101, [101, 1], [101, 1]],
    [301, 151, 1.25, 301 / 151, [301, 151], [376, 188]],
    [0, 0, 1.25, 1, [1, 1], [1, 1]],
    [333, 200, 3, 333 / 200, [333, 200], [666, 400]],
  ];

  test.each(SIZES)(
    "a %i by %i container at pixel ratio %f",
    async (width, height, ratio, aspect, cssSize, bufferSize) => {
      await openViewer({ deviceScaleFactor: ratio === 1 ? undefined : ratio });
      await page.evaluate(
        ({ width, height }) => {
          const container = document.getElementById("viewport");
          container.style.width = `${width}px`;
          container.style.height = `${height}px`;
        },
        { width, height },
      );
      await nextFrames(3);
      const view = await describeView();
      expect(view.aspect).toBeCloseTo(aspect, 12);
      expect(view.canvasStyle).toEqual({ width: `${cssSize[0]}px`, height: `${cssSize[1]}px` });
      expect(view.canvas).toEqual({ width: bufferSize[0], height: bufferSize[1] });
      expect(view.drawingBuffer).toEqual(view.canvas);
      expect(view.viewport).toEqual([0, 0, bufferSize[0], bufferSize[1]]);
      const shown = await page.evaluate(() => {
        const rect = window.viewer.renderer.domElement.getBoundingClientRect();
        return [rect.width, rect.height];
      });
      expect(shown).toEqual(cssSize);
    },
  );

  // device pixel ratio, renderer pixel ratio, drawing buffer for the 640 by 480 container.
  const RATIOS = [
    [3, 2, [1280, 960]],
    [1.25, 1.25, [800, 600]],
    [2, 2, [1280, 960]],
    [1, 1, [640, 480]],
  ];

  test.each(RATIOS)("device pixel ratio %f gives %f", async (device, expected, buffer) => {
    await openViewer({ deviceScaleFactor: device === 1 ? undefined : device });
    expect(await page.evaluate(() => window.devicePixelRatio)).toBe(device);
    const view = await describeView();
    expect(view.pixelRatio).toBe(expected);
    expect(view.canvas).toEqual({ width: buffer[0], height: buffer[1] });
    expect(view.canvasStyle).toEqual({ width: "640px", height: "480px" });
  });
});

describe("loading and selecting", () => {
  test("a three-part file shows part 0 framed and keeps the others outside the scene", async () => {
    await openViewer();
    const entries = await load("three boxes.3mf", threeBoxes);
    expect(entries.map((entry) => entry.name)).toEqual(["Left", "Middle", "Model 3"]);
    expect(entries.map((entry) => entry.stats)).toEqual([
      { vertices: 8, faces: 12, boundingBox: { x: 10, y: 20, z: 5 } },
      { vertices: 8, faces: 12, boundingBox: { x: 2, y: 2, z: 2 } },
      { vertices: 8, faces: 12, boundingBox: { x: 40, y: 2, z: 4 } },
    ]);
    await nextFrames(2);
    const view = await describeView();
    expect(view.partCount).toBe(3);
    expect(view.selectedIndex).toBe(0);
    expect(view.shownObjects).toEqual([0]);
    expect(view.outsideScene).toBe(2);
    // Part 0 is the 10 by 20 by 5 box; 3MF is Z-up, so it lies 5 high and 20 deep, and its
    // largest side, 20, scales to 3.8.
    view.camera.forEach((value, i) => expect(value).toBeCloseTo([5.13, 3.42, 5.89][i], 5));
    view.target.forEach((value, i) => expect(value).toBeCloseTo([0, 0.475, 0][i], 5));
    expect(view.near).toBeCloseTo(0.0038, 9);

    expect(await select(2)).toEqual({ stats: entries[2].stats });
    const second = await describeView();
    expect(second.shownObjects).toEqual([2]);
    expect(second.selectedIndex).toBe(2);
    expect(second.outsideScene).toBe(2);
    // The 40 by 2 by 4 box stands 4 high once turned Z-up.
    second.target.forEach((value, i) => expect(value).toBeCloseTo([0, 0.19, 0][i], 5));
    second.camera.forEach((value, i) => expect(value).toBeCloseTo([5.13, 3.42, 5.89][i], 5));
  });

  test("selecting the shown part again puts the camera back where framing put it", async () => {
    await openViewer();
    await load("three boxes.3mf", threeBoxes);
    const framed = await describeView();
    await page.evaluate(() => {
      window.viewer.camera.position.set(-7, 1, 2);
      window.viewer.controls.target.set(1, 1, 1);
    });
    expect(await select(0)).toEqual({
      stats: { vertices: 8, faces: 12, boundingBox: { x: 10, y: 20, z: 5 } },
    });
    const reframed = await describeView();
    reframed.camera.forEach((value, i) => expect(value).toBeCloseTo(framed.camera[i], 9));
    expect(reframed.target).toEqual(framed.target);
  });

  // The state in which the selection is tried, and the indices that name no part.
  const MISSING = [
    ["before any load", null, [0, 1, -1, 5]],
    ["after a three-part load", "3mf", [3, 5, -1, 0.5, Number.NaN, "1", null]],
    ["after a one-part load", "stl", [1, -1, 2.5, Infinity]],
  ];

  test.each(MISSING)(
    "selecting a missing part %s fails and changes nothing",
    async (_, kind, indices) => {
      await openViewer();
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

  test("a failed load after a good one leaves parts, selection and view as they were", async () => {
    await openViewer();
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
  test("the next load releases every part of the previous file, and dispose the rest", async () => {
    await openViewer();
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

describe("overlapping loads", () => {
  // A viewer whose importer hands out parts only when the test releases them, one per file.
  async function openWithManualImporter() {
    await openViewer({ createViewer: false });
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

  test("an older load that finishes last gives way to the newer one and releases its parts", async () => {
    await openWithManualImporter();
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

  test("an older load that finishes first never shows; the newer one does", async () => {
    await openWithManualImporter();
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

  test("a newer load that fails leaves the view as it was before both", async () => {
    await openWithManualImporter();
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

  test("a load still running at dispose releases its parts when it finishes", async () => {
    await openWithManualImporter();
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
  test("arrow keys leave the camera where it is, while a drag orbits it", async () => {
    await openViewer();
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

  test("the context menu on the canvas is suppressed", async () => {
    await openViewer();
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      window.viewer.renderer.domElement.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(true);
  });
});

describe("without WebGL", () => {
  test("creation fails with a message the screen can show and leaves no canvas", async () => {
    await openViewer({ createViewer: false });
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
