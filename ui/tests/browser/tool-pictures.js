// Pictures of the view for the tool tests in Chromium: taken once the frames a change asks for
// have been drawn, and compared by their difference and by region colours.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { repoRoot } from "../../../testkit/browser/harness.js";
import { readPng } from "./picture-reading.js";

const TOOLS = join(repoRoot, "test-artifacts", "tools");

// The viewport's picture after the frames a change asks for; saved under `name` when given. The
// strip itself is left out of the picture unless `withStrip`, so that its light icons never count
// as model.
export async function picture(page, name, { withStrip = false } = {}) {
  await page.evaluate(
    (hidden) =>
      new Promise((done) => {
        document.querySelector(".tool-strip").style.visibility = hidden ? "hidden" : "";
        requestAnimationFrame(() => requestAnimationFrame(done));
      }),
    !withStrip,
  );
  await page.waitForTimeout(150);
  const png = await page.locator(".viewport").screenshot();
  await page.evaluate(() => (document.querySelector(".tool-strip").style.visibility = ""));
  if (name) {
    await mkdir(TOOLS, { recursive: true });
    await writeFile(join(TOOLS, `${name}.png`), png);
  }
  return readPng(page, png);
}

// The mean difference of two pictures of the same size, per channel (0 to 255).
export function difference(a, b) {
  let sum = 0;
  let count = 0;
  for (let y = 0; y < a.height; y += 3) {
    for (let x = 0; x < a.width; x += 3) {
      const p = a.pixel(x, y);
      const q = b.pixel(x, y);
      sum += Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]);
      count += 3;
    }
  }
  return sum / count;
}

// Pixels of each kind in the middle of the view, where the cube is: lit surface, dark line
// pixels lying between lit surface on both sides, and wire-coloured pixels.
export function regionColours({ width, height, pixel }) {
  const counts = { surface: 0, edge: 0, wire: 0 };
  const lit = (x, y) => Math.min(...pixel(x, y)) > 110;
  for (let y = height / 2 - 90; y < height / 2 + 90; y++) {
    for (let x = width / 2 - 90; x < width / 2 + 90; x++) {
      const [r, g, b] = pixel(x, y);
      if (lit(x, y) && Math.abs(g - b) < 40 && b - r < 60) counts.surface += 1;
      const dark = Math.max(r, g, b) < 50;
      if (dark && ((lit(x - 5, y) && lit(x + 5, y)) || (lit(x, y - 5) && lit(x, y + 5)))) {
        counts.edge += 1;
      }
      if (g - r > 30 && b - r > 30 && g > 120) counts.wire += 1;
    }
  }
  return counts;
}

export const press = (page, key) => page.keyboard.press(key);
