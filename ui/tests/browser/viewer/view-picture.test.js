// The picture of the view that the user saves: drawn off screen by the viewer's renderer, at the
// view's size or twice it, with the view's background or on a transparent one, and read back
// here from the PNG bytes as any image viewer would read them.
import { expect } from "vitest";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "../fixtures.js";
import { repoRoot } from "../../../../testkit/browser/harness.js";
import { readPng } from "../picture-reading.js";
import { cube, openViewer, viewerHelpers } from "../viewer-page.js";

const ARTIFACTS = join(repoRoot, "test-artifacts");
const BACKGROUND = [0x10, 0x11, 0x14];
const distance = (a, b) => Math.max(...a.map((value, i) => Math.abs(value - b[i])));

// The PNG of the viewer's view with the given options, as bytes.
async function takePicture(page, options) {
  const data = await page.evaluate(async (options) => {
    const bytes = await window.testbed.picture.renderPicture(window.viewer, options);
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }, options);
  return Buffer.from(data, "base64");
}

// Pixels of a square of `size` around (x, y), every 4th.
function around({ pixel, alpha }, x, y, size = 40) {
  const found = [];
  for (let dy = -size / 2; dy < size / 2; dy += 4) {
    for (let dx = -size / 2; dx < size / 2; dx += 4) {
      found.push({ colour: pixel(x + dx, y + dy), alpha: alpha(x + dx, y + dy) });
    }
  }
  return found;
}

// The cube's lit faces: light and blue-grey like the default material.
function expectModelColours(pixels) {
  for (const { colour, alpha } of pixels) {
    const [r, g, b] = colour;
    expect(alpha).toBe(255);
    expect(Math.min(r, g, b)).toBeGreaterThan(90);
    expect(b).toBeGreaterThanOrEqual(r);
  }
}

const CORNERS = (width, height, inset) => [
  [inset, inset],
  [width - 1 - inset, inset],
  [inset, height - 1 - inset],
  [width - 1 - inset, height - 1 - inset],
];

test.for([
  { scale: 1, background: true },
  { scale: 2, background: true },
  { scale: 1, background: false },
  { scale: 2, background: false },
])("a picture at $scale x, background $background", async (options, { openTestPage }) => {
  const { page, pageErrors } = await openViewer(openTestPage);
  const { load, nextFrames } = viewerHelpers(() => page);
  await load("cube.stl", cube);
  await nextFrames(5);

  const png = await takePicture(page, options);
  const name = `picture-${options.scale}x-${options.background ? "background" : "transparent"}`;
  await mkdir(ARTIFACTS, { recursive: true });
  await writeFile(join(ARTIFACTS, `${name}.png`), png);
  const picture = await readPng(page, png);
  // The test page's view is 640 x 480 CSS pixels at a device pixel ratio of 1.
  expect([picture.width, picture.height]).toEqual([640 * options.scale, 480 * options.scale]);

  expectModelColours(around(picture, picture.width / 2, picture.height / 2, 40 * options.scale));

  // The corners: the grid lies in the lower ones, so each corner is looked at over a patch.
  for (const [x, y] of CORNERS(picture.width, picture.height, 12 * options.scale)) {
    const patch = around(picture, x, y, 20);
    if (options.background) {
      expect(patch.every(({ alpha }) => alpha === 255)).toBe(true);
      // Background colour, with a grid line here and there in the lower corners.
      const plain = patch.filter(({ colour }) => distance(colour, BACKGROUND) <= 2).length;
      expect(plain).toBeGreaterThan(patch.length / 2);
    } else {
      // Nothing but transparency: no background, no grid, no axes.
      expect(patch.map(({ alpha }) => alpha)).toEqual(patch.map(() => 0));
    }
  }

  // The screen still shows the view as before, background and all.
  const screen = await readPng(page, await page.locator("#viewport").screenshot());
  expect(distance(screen.pixel(10, 10), BACKGROUND)).toBeLessThanOrEqual(2);
  expectModelColours(around(screen, 320, 240));
  // And the picture shows what the screen shows, in the same colours.
  if (options.scale === 1 && options.background) {
    for (const [x, y] of [
      [320, 240],
      [250, 200],
      [400, 200],
      [10, 10],
      [630, 10],
    ]) {
      expect(distance(picture.pixel(x, y), screen.pixel(x, y))).toBeLessThanOrEqual(3);
    }
  }
  const state = await page.evaluate(() => ({
    background: window.viewer.scene.background?.getHexString(),
    hidden: window.viewer.scene.children.filter((child) => !child.visible).length,
    target: window.viewer.renderer.getRenderTarget(),
  }));
  expect(state).toEqual({ background: "101114", hidden: 0, target: null });
  expect(pageErrors).toEqual([]);
});

test("in the parallel view the picture shows what the screen shows", async ({ openTestPage }) => {
  const { page } = await openViewer(openTestPage);
  const { load, nextFrames } = viewerHelpers(() => page);
  await load("cube.stl", cube);
  await page.evaluate(() => window.viewer.tools.setProjection("orthographic"));
  await nextFrames(5);
  const screen = await readPng(page, await page.locator("#viewport").screenshot());
  const picture = await readPng(page, await takePicture(page, { scale: 1, background: true }));
  // Along rows across the cube, its outline falls where the screen has it; drawn through the
  // perspective camera instead, it falls several pixels off on each row.
  let differing = 0;
  for (const y of [140, 240, 340]) {
    for (let x = 0; x < 640; x += 2) {
      if (distance(picture.pixel(x, y), screen.pixel(x, y)) > 24) differing += 1;
    }
  }
  expect(differing).toBeLessThanOrEqual(4);
});

test("the picture has the screen's size in device pixels on a dense screen", async ({
  openTestPage,
}) => {
  const { page } = await openViewer(openTestPage, { deviceScaleFactor: 2 });
  const { load, nextFrames } = viewerHelpers(() => page);
  await load("cube.stl", cube);
  await nextFrames(3);
  const sizes = await page.evaluate(() =>
    [1, 2].map((scale) => window.testbed.picture.pictureSize(window.viewer, scale)),
  );
  expect(sizes).toEqual([
    { width: 1280, height: 960 },
    { width: 2560, height: 1920 },
  ]);
  const picture = await readPng(page, await takePicture(page, { scale: 1, background: true }));
  expect([picture.width, picture.height]).toEqual([1280, 960]);
  expectModelColours(around(picture, 640, 480, 80));
});

test("a picture larger than the graphics can draw is refused with a message", async ({
  openTestPage,
}) => {
  const { page } = await openViewer(openTestPage);
  const result = await page.evaluate(async () => {
    const { renderer } = window.viewer;
    const gl = renderer.getContext();
    const limit = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    // The view made wider than the limit allows at twice its size.
    const container = document.getElementById("viewport");
    container.style.width = `${Math.ceil(limit / 2) + 1}px`;
    container.style.height = "10px";
    window.viewer.resizeObserver.disconnect();
    renderer.setSize(Math.ceil(limit / 2) + 1, 10);
    try {
      await window.testbed.picture.renderPicture(window.viewer, { scale: 2 });
      return { limit };
    } catch (error) {
      return { limit, message: error.message };
    }
  });
  expect(result.message).toMatch(
    /^A picture of \d+ × 20 pixels is larger than this system's graphics can draw \(at most \d+ pixels a side\)\.$/,
  );
});
