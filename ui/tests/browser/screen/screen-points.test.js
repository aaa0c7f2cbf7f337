// A point cloud on the built screen in Chromium: its points drawn in the file's colours, the stats
// counting points instead of faces, and the tools that need faces standing aside.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { readMeasures, readScreen, showScreenFile } from "../screen-page.js";
import { picture, press } from "../tool-pictures.js";
import { binaryPly, gridCloud } from "../../../../testkit/models/models.js";

// 72,000 points (over a megabyte, so the parse worker reads it), red on the left, blue on the
// right; colours the dark background and the grey default never hold.
const COLUMNS = 300;
const ROWS = 240;
const { vertices, colors } = gridCloud(COLUMNS, ROWS);
const cloud = binaryPly(vertices, null, { vertexColors: colors });

// The section cap's colour (palette.css), which a cloud must never show.
const CAP = [0xe0, 0x79, 0x3f];

// How many pixels of the picture are near `colour`.
function pixelsNear({ width, height, pixel }, colour) {
  let count = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const p = pixel(x, y);
      if (colour.every((value, i) => Math.abs(p[i] - value) < 40)) count++;
    }
  }
  return count;
}

describe("a point cloud", () => {
  it("is drawn in its points' colours, red beside blue", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "wall.ply", cloud, "Ready");
    const shown = await picture(page, "point-cloud");
    const red = pixelsNear(shown, [255, 0, 0]);
    const blue = pixelsNear(shown, [0, 0, 255]);
    const all = shown.width * shown.height;
    // The wall fills a good part of the framed view, half in each colour.
    expect(red / all).toBeGreaterThan(0.05);
    expect(blue / all).toBeGreaterThan(0.05);
    expect(red / blue).toBeGreaterThan(0.5);
    expect(red / blue).toBeLessThan(2);
  });

  it("is cut by the section, without a cap", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "wall.ply", cloud, "Ready");
    const whole = await picture(page);
    await press(page, "s");
    const cut = await picture(page, "point-cloud-section");
    // The cut across the wall's height leaves about half of each colour.
    for (const colour of [
      [255, 0, 0],
      [0, 0, 255],
    ]) {
      const share = pixelsNear(cut, colour) / pixelsNear(whole, colour);
      expect(share).toBeGreaterThan(0.3);
      expect(share).toBeLessThan(0.7);
    }
    expect(pixelsNear(cut, CAP)).toBe(0);
  });

  it("is counted in points, with no area or volume, and no lines to show", async ({
    openScreen,
  }) => {
    const { page } = await showScreenFile(openScreen, "wall.ply", cloud, "Ready");
    const screen = await readScreen(page);
    expect(screen.stats).toEqual({
      Vertices: "72,000",
      Points: "72,000",
      "Bounding box": `${COLUMNS - 1}.000 x ${ROWS - 1}.000 x 0.000`,
    });
    await expect.poll(() => readMeasures(page)).toEqual({ "Surface area": "—", Volume: "—" });
    const display = page.getByRole("button", { name: "Display mode: shaded, edges, wireframe" });
    expect(await display.getAttribute("aria-disabled")).toBe("true");
    expect(await display.getAttribute("title")).toContain("A point cloud has no faces");
  });
});
