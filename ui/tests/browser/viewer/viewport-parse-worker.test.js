// When the view starts its parse worker, under the product's content policy: not with the view
// nor for a file the page parses, but with the first file that goes to a worker, which then takes
// the files after it; a load given up for a newer one, a file the worker refuses and a worker that
// cannot start each end as they would on the page.
import { describe, expect } from "vitest";
import { contentPolicyFor } from "../content-policy.js";
import { browserTest } from "../fixtures.js";
import { TESTBED_PAGE } from "../../../../testkit/browser/harness.js";
import { openViewer, viewerHelpers } from "../viewer-page.js";
import { boxStl, toBase64 } from "../../../../testkit/models/models.js";
import { NON_NUMERIC_COORDINATES_MESSAGE } from "../../../viewer/messages.js";
import { LOAD_SUPERSEDED_MESSAGE } from "../../../viewer/scene/viewport.js";

// Every path the page asked the server for.
const requested = [];
const test = browserTest({
  vitePlugins: [contentPolicyFor(TESTBED_PAGE, (path) => requested.push(path))],
});
const workerRequests = () => requested.filter((path) => path.endsWith("/parse-worker.js")).length;

let page;
const { nextFrames, load, describeView } = viewerHelpers(() => page);

// Boxes laid over each other: 12 triangles a box, 50 bytes a triangle.
const boxes = (copies, size = [1, 2, 3]) => boxStl(size, { copies });
// A file whose first coordinate is not a number, which every parse refuses.
function withNaN(bytes) {
  const copy = bytes.slice();
  new DataView(copy.buffer).setFloat32(84 + 12, Number.NaN, true);
  return copy;
}
const trianglesOf = (entries) => entries.map(({ stats }) => stats.faces);

// Makes the page's view with a parser whose workers are counted in `window.started`: started as
// the product starts them, or failing in the way `how` names. Files from 1 KiB go to the worker.
async function openCounted(openTestPage, how) {
  ({ page } = await openViewer(openTestPage, { createViewer: false }));
  await page.evaluate((way) => {
    const { createOffPageParser, startParseWorker } = window.testbed.offPageParse;
    const start = {
      works: startParseWorker,
      throws: () => {
        throw new Error("refused");
      },
      // The content policy allows workers of the page's own origin only.
      refused: () => new Worker("data:text/javascript,postMessage({ready:true})"),
    }[way];
    window.started = 0;
    const createWorker = () => {
      window.started += 1;
      return start();
    };
    const offPage = createOffPageParser({ createWorker, fromBytes: 1024 });
    window.viewer = window.testbed.createViewer(document.getElementById("viewport"), { offPage });
  }, how);
}
const started = () => page.evaluate(() => window.started);

// Loads `first` with a signal that aborts when its parse reports progress, then `second`.
function supersede(first, second) {
  return page.evaluate(
    async ({ first, second }) => {
      const { fromBase64 } = window.testbed;
      const controller = new AbortController();
      const given = window.viewer
        .loadModel("first.stl", fromBase64(first), {
          signal: controller.signal,
          onProgress: () => controller.abort(new Error("newer file")),
        })
        .then(
          () => ({ loaded: true }),
          (error) => ({ error: error.message, name: error.name }),
        );
      const outcome = await given;
      const next = await window.viewer.loadModel("second.stl", fromBase64(second));
      return { outcome, next: next.map(({ stats }) => stats.faces) };
    },
    { first: toBase64(first), second: toBase64(second) },
  );
}

describe("the view's parse worker", () => {
  test("is not started with the view nor for a small file, and is for the first big one", async ({
    openTestPage,
  }) => {
    ({ page } = await openViewer(openTestPage));
    await nextFrames(5);
    expect(trianglesOf(await load("cube.stl", boxes(1)))).toEqual([12]);
    expect(workerRequests()).toBe(0);
    // 1.2 MB, over the size the view parses on the page.
    expect(trianglesOf(await load("big.stl", boxes(2000)))).toEqual([24000]);
    expect(workerRequests()).toBeGreaterThan(0);
  });

  test("starts once and takes every file after the first, good or bad", async ({
    openTestPage,
  }) => {
    await openCounted(openTestPage, "works");
    await nextFrames(5);
    expect(trianglesOf(await load("cube.stl", boxes(1)))).toEqual([12]);
    expect(await started()).toBe(0);
    expect(trianglesOf(await load("first.stl", boxes(100)))).toEqual([1200]);
    expect(await started()).toBe(1);
    expect(trianglesOf(await load("second.stl", boxes(200, [4, 4, 4])))).toEqual([2400]);
    const before = await describeView();
    expect(await load("bad.stl", withNaN(boxes(100)))).toEqual({
      error: NON_NUMERIC_COORDINATES_MESSAGE,
      name: "Error",
    });
    expect(await describeView()).toEqual(before);
    expect(await page.evaluate(() => window.viewer.shownPart.stats.faces)).toBe(2400);
    expect(await started()).toBe(1);
  });

  test("gives a load superseded while it parses its own ending, and parses the next file", async ({
    openTestPage,
  }) => {
    await openCounted(openTestPage, "works");
    expect(await supersede(boxes(3000), boxes(150))).toEqual({
      outcome: { error: LOAD_SUPERSEDED_MESSAGE, name: "AbortError" },
      next: [1800],
    });
    // The worker that held the given-up file ended; one new worker took the next.
    expect(await started()).toBe(2);
    expect(await page.evaluate(() => window.viewer.shownPart.stats.faces)).toBe(1800);
  });

  test.for(["throws", "refused"])(
    "that cannot start (%s) leaves the files to the page, with the same results and messages",
    async (how, { openTestPage }) => {
      await openCounted(openTestPage, how);
      expect(trianglesOf(await load("first.stl", boxes(100)))).toEqual([1200]);
      const before = await describeView();
      expect(await load("bad.stl", withNaN(boxes(100)))).toEqual({
        error: NON_NUMERIC_COORDINATES_MESSAGE,
        name: "Error",
      });
      expect(await describeView()).toEqual(before);
      expect(trianglesOf(await load("second.stl", boxes(200)))).toEqual([2400]);
      // Once refused, a worker is not tried again.
      expect(await started()).toBe(1);
    },
  );
});
