// Rhino 3DM files opened by the viewer under the product's content policy, which lets WebAssembly
// compile and no script text run: rhino3dm's worker answers, the file's two named blocks become
// the whole file and a part each, in the object's and the layer's colour, and a damaged file is
// refused in our words while the reader stays ready for the next file; the package's own script,
// which the policy stops, is reported as a reader that could not start instead of never answering.
import { describe, expect } from "vitest";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { contentPolicyFor } from "../content-policy.js";
import { browserTest } from "../fixtures.js";
import { TESTBED_PAGE, repoRoot } from "../../../../testkit/browser/harness.js";
import { toBase64 } from "../../../../testkit/models/models.js";
import { RHINO_BLOCKS, rhinoBlocks } from "../../../../testkit/models/rhino.js";
import { readFileSync } from "node:fs";
import { RHINO_READER_FAILED_MESSAGE, damagedFileMessage } from "../../../viewer/messages.js";
import { RHINO3DM_SCRIPT } from "../../../../scripts/rhino3dm-library.mjs";
import { withWorkerFailures } from "../../../../scripts/script-rewrite.mjs";
import { readPng } from "../picture-reading.js";

const ARTIFACTS = join(repoRoot, "test-artifacts");
const test = browserTest({ vitePlugins: [contentPolicyFor(TESTBED_PAGE)] });

// A fresh viewer in the testbed under the policy; `violations` gathers what the policy refused.
async function openViewer(openTestPage) {
  const page = await openTestPage(TESTBED_PAGE);
  await page.evaluate(() => {
    window.violations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
    );
    window.viewer = window.testbed.createViewer(document.getElementById("viewport"));
  });
  return page;
}

// Loads a file: each entry's name, whether it is the whole file, its stats, and the colours
// (sRGB hex) of its meshes; or {error}.
function load(page, fileName, bytes) {
  return page.evaluate(
    async ({ fileName, data }) => {
      try {
        const entries = await window.viewer.loadModel(fileName, window.testbed.fromBase64(data));
        return entries.map((entry, index) => {
          const colours = new Set();
          window.viewer.parts[index].object.traverse((node) => {
            if (node.isMesh) colours.add(node.material.color.getHexString());
          });
          const { x, y, z } = entry.stats.boundingBox;
          return {
            name: entry.name,
            whole: entry.whole === true,
            counts: [entry.stats.vertices, entry.stats.faces],
            size: [x, y, z].map(Math.round),
            colours: [...colours].sort(),
          };
        });
      } catch (error) {
        return { error: error.message };
      }
    },
    { fileName, data: toBase64(bytes) },
  );
}

// Pixels of the view whose red or blue clearly outweighs the other channels.
async function colourCounts(page, name) {
  await page.evaluate(() => window.testbed.nextFrames(5));
  const png = await page.locator("#viewport").screenshot();
  await mkdir(ARTIFACTS, { recursive: true });
  await writeFile(join(ARTIFACTS, `rhino-${name}.png`), png);
  const { width, height, pixel } = await readPng(page, png);
  let [red, blue] = [0, 0];
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const [r, g, b] = pixel(x, y);
      if (r > 60 && r > 3 * g && r > 3 * b) red++;
      if (b > 60 && b > 2 * r && b > 2 * g) blue++;
    }
  }
  return { red, blue };
}

const hex = (channels) => channels.map((value) => value.toString(16).padStart(2, "0")).join("");
const [RED, BLUE] = RHINO_BLOCKS.map((block) => hex(block.colour));

describe("a Rhino 3DM file", () => {
  test("opens under the policy as the whole file and its two named blocks, each in its colour", async ({
    openTestPage,
  }) => {
    const page = await openViewer(openTestPage);
    const entries = await load(page, "blocks.3dm", await rhinoBlocks());
    const box = { counts: [16, 24], size: [50, 20, 40] };
    expect(entries).toEqual([
      { name: "Model 1", whole: true, ...box, colours: [BLUE, RED].sort() },
      { name: "Red block", whole: false, counts: [8, 12], size: [20, 20, 40], colours: [RED] },
      { name: "Blue block", whole: false, counts: [8, 12], size: [20, 20, 40], colours: [BLUE] },
    ]);
    const whole = await colourCounts(page, "whole");
    expect(whole.red).toBeGreaterThan(200);
    expect(whole.blue).toBeGreaterThan(200);
    await page.evaluate(() => window.viewer.selectModel(2));
    const blue = await colourCounts(page, "blue-block");
    expect(blue.red).toBe(0);
    expect(blue.blue).toBeGreaterThan(whole.blue);
    expect(await page.evaluate(() => window.violations)).toEqual([]);
  });

  test("that is cut short is refused as damaged, and the next file still opens", async ({
    openTestPage,
  }) => {
    const page = await openViewer(openTestPage);
    const bytes = await rhinoBlocks();
    expect(await load(page, "cut.3dm", bytes.slice(0, bytes.length / 2))).toEqual({
      error: damagedFileMessage("3DM", "it does not read as a Rhino model"),
    });
    const entries = await load(page, "blocks.3dm", bytes);
    expect(entries.map((entry) => entry.name)).toEqual(["Model 1", "Red block", "Blue block"]);
    expect(await page.evaluate(() => window.violations)).toEqual([]);
  });

  test("read by rhino3dm's own script, which the policy stops, says the reader could not start", async ({
    openTestPage,
  }) => {
    const page = await openViewer(openTestPage);
    const unrewritten = withWorkerFailures(readFileSync(RHINO3DM_SCRIPT, "utf8"));
    await page.route("**/rhino3dm.js", (route) =>
      route.fulfill({ contentType: "text/javascript", body: unrewritten }),
    );
    const bytes = await rhinoBlocks();
    expect(await load(page, "blocks.3dm", bytes)).toEqual({ error: RHINO_READER_FAILED_MESSAGE });
    await page.unroute("**/rhino3dm.js");
    const entries = await load(page, "blocks.3dm", bytes);
    expect(entries.map((entry) => entry.name)).toEqual(["Model 1", "Red block", "Blue block"]);
  });
});
