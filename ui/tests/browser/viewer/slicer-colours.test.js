// Slicer projects on screen: the viewport's picture, read back pixel by pixel, shows each
// object, part and painted region in its filament's colour.
import { describe, expect } from "vitest";
import { test } from "../fixtures.js";
import { TESTBED_PAGE } from "../../../../testkit/browser/harness.js";
import { readPng } from "../picture-reading.js";
import { toBase64 } from "../../../../testkit/models/models.js";
import {
  BLUE,
  GREEN,
  RED,
  YELLOW,
  filamentColoursProject,
  paintedBambuBox,
  paintedPrusaBox,
} from "../../../../testkit/models/slicer-projects.js";

const HUES = { blue: hueOf(BLUE), red: hueOf(RED), green: hueOf(GREEN), yellow: hueOf(YELLOW) };

function hueOf(hex) {
  const value = Number.parseInt(hex.slice(1), 16);
  return hue([(value >> 16) & 255, (value >> 8) & 255, value & 255]);
}

function hue([r, g, b]) {
  const max = Math.max(r, g, b);
  const span = max - Math.min(r, g, b);
  if (span === 0) return 0;
  const sector = max === r ? (g - b) / span : max === g ? (b - r) / span + 2 : (r - g) / span + 4;
  return (sector * 60 + 360) % 360;
}

// The number of pixels of each project colour: lit surfaces change a colour's brightness, not
// its hue, so a pixel counts for the colour whose hue it is near; grey and dark pixels (the
// background, the grid, highlights) count for none.
function colourCounts({ width, height, pixel }) {
  const counts = { blue: 0, red: 0, green: 0, yellow: 0 };
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const rgb = pixel(x, y);
      if (Math.max(...rgb) - Math.min(...rgb) < 60) continue;
      const h = hue(rgb);
      for (const [name, reference] of Object.entries(HUES)) {
        const apart = Math.min(Math.abs(h - reference), 360 - Math.abs(h - reference));
        if (apart < 20) counts[name] += 1;
      }
    }
  }
  return counts;
}

// Loads `bytes` into a fresh viewer, shows part `index` and reads the picture.
async function picture(openTestPage, fileName, bytes, index = 0) {
  const page = await openTestPage(TESTBED_PAGE);
  await page.evaluate(
    async ({ fileName, data, index }) => {
      const { createViewer, fromBase64, nextFrames } = window.testbed;
      window.viewer = createViewer(document.getElementById("viewport"));
      await window.viewer.loadModel(fileName, fromBase64(data));
      if (index > 0) window.viewer.selectModel(index);
      await nextFrames(5);
    },
    { fileName, data: toBase64(bytes), index },
  );
  return colourCounts(await readPng(page, await page.locator("#viewport").screenshot()));
}

// Enough pixels to be a region of the model, not an edge's blend.
const REGION = 400;

describe("slicer project colours on screen", () => {
  test.for([
    ["a Bambu Studio project", "painted-bambu.3mf", paintedBambuBox, ["blue", "red"]],
    ["a PrusaSlicer project", "painted-prusa.3mf", paintedPrusaBox, ["green", "yellow"]],
  ])("%s shows both paint colours", async ([, fileName, make, shown], { openTestPage }) => {
    const counts = await picture(openTestPage, fileName, make());
    for (const [name, count] of Object.entries(counts)) {
      if (shown.includes(name)) expect(count, name).toBeGreaterThan(REGION);
      else expect(count, name).toBeLessThan(REGION / 10);
    }
  });

  // Entry 0 is the whole build, where this project places both objects in one spot.
  test.for([
    ["the object in its filament", 1, ["red"]],
    ["each part in its own or its object's filament", 2, ["green", "blue"]],
  ])("shows %s", async ([, index, shown], { openTestPage }) => {
    const counts = await picture(openTestPage, "colours.3mf", filamentColoursProject(), index);
    for (const [name, count] of Object.entries(counts)) {
      if (shown.includes(name)) expect(count, name).toBeGreaterThan(REGION);
      else expect(count, name).toBeLessThan(REGION / 10);
    }
  });
});
