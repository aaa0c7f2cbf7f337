// The viewport in a real browser with real WebGL (software rendering): creation, the render loop,
// size tracking and pixel ratio.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";
import { expectSameView, openViewer, viewerHelpers } from "../viewer-page.js";

let page;
const open = async (...args) => ({ page } = await openViewer(...args));
const { describeView, nextFrames } = viewerHelpers(() => page);

describe("creation", () => {
  test("builds the scene, camera, renderer and controls as described", async ({ openTestPage }) => {
    await open(openTestPage);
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
      "requestFrame",
      "tools",
      "shownPart",
      "onBeforeDraw",
      "onPartShown",
      "animation",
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

  test.for(SIZES)(
    "a %i by %i container at pixel ratio %f",
    async ([width, height, ratio, aspect, cssSize, bufferSize], { openTestPage }) => {
      await open(openTestPage, { deviceScaleFactor: ratio === 1 ? undefined : ratio });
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

  // Resizing a WebGL canvas makes its drawing buffers anew: a view made in a container that keeps
  // its size has its buffers made once, at that size, with its context.
  test.for([1, 2])(
    "the drawing buffer is made once, at pixel ratio %f",
    async (ratio, { openTestPage }) => {
      await open(openTestPage, {
        deviceScaleFactor: ratio === 1 ? undefined : ratio,
        createViewer: false,
      });
      const sizes = await page.evaluate(async () => {
        const sizes = [];
        const prototype = HTMLCanvasElement.prototype;
        const getContext = prototype.getContext;
        prototype.getContext = function (...args) {
          sizes.push(["context", this.width, this.height]);
          return getContext.apply(this, args);
        };
        for (const name of ["width", "height"]) {
          const property = Object.getOwnPropertyDescriptor(prototype, name);
          Object.defineProperty(prototype, name, {
            ...property,
            set(value) {
              if (value !== property.get.call(this)) sizes.push([name, value]);
              property.set.call(this, value);
            },
          });
        }
        window.viewer = window.testbed.createViewer(document.getElementById("viewport"));
        await window.testbed.nextFrames(3);
        return sizes;
      });
      expect(sizes).toEqual([
        ["width", 640 * ratio],
        ["height", 480 * ratio],
        ["context", 640 * ratio, 480 * ratio],
      ]);
    },
  );

  // device pixel ratio, renderer pixel ratio, drawing buffer for the 640 by 480 container.
  const RATIOS = [
    [3, 2, [1280, 960]],
    [1.25, 1.25, [800, 600]],
    [2, 2, [1280, 960]],
    [1, 1, [640, 480]],
  ];

  test.for(RATIOS)(
    "device pixel ratio %f gives %f",
    async ([device, expected, buffer], { openTestPage }) => {
      await open(openTestPage, { deviceScaleFactor: device === 1 ? undefined : device });
      expect(await page.evaluate(() => window.devicePixelRatio)).toBe(device);
      const view = await describeView();
      expect(view.pixelRatio).toBe(expected);
      expect(view.canvas).toEqual({ width: buffer[0], height: buffer[1] });
      expect(view.canvasStyle).toEqual({ width: "640px", height: "480px" });
    },
  );
});
