// What the viewport actually puts on screen: a screenshot of the page, read back pixel by pixel,
// shows the loaded model in the middle of the view and the floor grid around it.
import { expect } from "vitest";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test } from "../fixtures.js";
import { TESTBED_PAGE, repoRoot } from "../../../../testkit/browser/harness.js";
import { boxStl, toBase64 } from "../../../../testkit/models/models.js";
import { boxesThreeMf } from "../../../../testkit/models/threemf.js";
import { modelExtent, readPng } from "../picture-reading.js";

const ARTIFACTS = join(repoRoot, "test-artifacts");
const BACKGROUND = [0x10, 0x11, 0x14];

const distance = (a, b) => Math.max(...a.map((value, i) => Math.abs(value - b[i])));

test("a loaded model is drawn in the middle of the view, with the grid around it", async ({
  openTestPage,
}) => {
  const page = await openTestPage(TESTBED_PAGE);
  const loaded = await page.evaluate(
    async (data) => {
      const { createViewer, fromBase64, nextFrames } = window.testbed;
      window.viewer = createViewer(document.getElementById("viewport"));
      const entries = await window.viewer.loadModel("cube.stl", fromBase64(data));
      await nextFrames(5);
      return entries.length;
    },
    toBase64(boxStl([2, 2, 2])),
  );
  expect(loaded).toBe(1);

  const png = await page.locator("#viewport").screenshot();
  await mkdir(ARTIFACTS, { recursive: true });
  await writeFile(join(ARTIFACTS, "viewport-model.png"), png);
  const { width, height, pixel } = await readPng(page, png);
  expect([width, height]).toEqual([640, 480]);

  // The cube fills the middle: every pixel there is lit model surface, light and blue-grey
  // like the default material, nothing like the background or the grid.
  const middle = [];
  for (let y = height / 2 - 20; y < height / 2 + 20; y += 4) {
    for (let x = width / 2 - 20; x < width / 2 + 20; x += 4) middle.push(pixel(x, y));
  }
  for (const [r, g, b] of middle) {
    expect(Math.min(r, g, b)).toBeGreaterThan(90);
    expect(b).toBeGreaterThanOrEqual(r);
  }

  // The grid shows in the lower corners, which the cube does not reach: dark blue-grey line
  // pixels clearly apart from the background.
  for (const left of [true, false]) {
    let lines = 0;
    let background = 0;
    for (let y = height - 120; y < height - 20; y += 1) {
      for (let x = 10; x < 110; x += 1) {
        const colour = pixel(left ? x : width - 1 - x, y);
        const [r, , b] = colour;
        if (distance(colour, BACKGROUND) <= 2) background += 1;
        else if (distance(colour, BACKGROUND) >= 8 && Math.max(...colour) < 120 && b > r) {
          lines += 1;
        }
      }
    }
    expect(lines).toBeGreaterThan(100);
    expect(background).toBeGreaterThan(2000);
  }
});

const PLATES = {
  "plate.3mf": () => boxesThreeMf([{ name: "Plate", size: [100, 60, 2] }]),
  "plate.stl": () => boxStl([100, 60, 2]),
};

// A 100 x 60 x 2 plate, flat on the XY plane as a print bed holds it. 3MF is Z-up, so its plate
// lies on the floor, wide and low; an STL keeps its own axes and shows the plate standing. In
// the 640 x 480 view the standing plate is about 220 x 210 pixels, the lying one 300 x 125.
test.for([
  ["plate.3mf", "lying"],
  ["plate.stl", "standing"],
])("%s is drawn %s", async ([fileName, pose], { openTestPage }) => {
  const page = await openTestPage(TESTBED_PAGE);
  const stats = await page.evaluate(
    async ([name, data]) => {
      const { createViewer, fromBase64, nextFrames } = window.testbed;
      window.viewer = createViewer(document.getElementById("viewport"));
      const entries = await window.viewer.loadModel(name, fromBase64(data));
      await nextFrames(5);
      return entries[0].stats;
    },
    [fileName, toBase64(PLATES[fileName]())],
  );
  expect(stats.boundingBox).toEqual({ x: 100, y: 60, z: 2 });

  const png = await page.locator("#viewport").screenshot();
  await mkdir(ARTIFACTS, { recursive: true });
  await writeFile(join(ARTIFACTS, `viewport-${pose}-plate.png`), png);
  const extent = modelExtent(await readPng(page, png));
  const ratio = extent.width / extent.height;
  if (pose === "lying") {
    expect(ratio).toBeGreaterThan(2);
    expect(extent.height).toBeLessThan(150);
  } else {
    expect(ratio).toBeLessThan(1.5);
    expect(extent.height).toBeGreaterThan(150);
  }
});
