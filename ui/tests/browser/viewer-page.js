// Opening the viewer test page and reading what its viewer shows.
import { expect } from "vitest";
import { TESTBED_PAGE } from "../../../testkit/browser/harness.js";
import { boxStl, toBase64 } from "../../../testkit/models/models.js";
import { boxesThreeMf } from "../../../testkit/models/threemf.js";

// Opens the test page (optionally emulating a device pixel ratio) and creates a viewer in it.
export async function openViewer(openTestPage, { deviceScaleFactor, createViewer = true } = {}) {
  const pageErrors = [];
  const page = await openTestPage(TESTBED_PAGE, async (page) => {
    page.on("pageerror", (error) => pageErrors.push(error.message));
    if (!deviceScaleFactor) return;
    const session = await page.context().newCDPSession(page);
    await session.send("Emulation.setDeviceMetricsOverride", {
      width: 800,
      height: 600,
      deviceScaleFactor,
      mobile: false,
    });
  });
  if (createViewer) {
    await page.evaluate(() => {
      window.viewer = window.testbed.createViewer(document.getElementById("viewport"));
    });
  }
  return { page, pageErrors };
}

// Reading and driving the viewer of the page that `currentPage()` gives.
export function viewerHelpers(currentPage) {
  const describeView = () =>
    currentPage().evaluate(() => window.testbed.describeViewer(window.viewer));
  const nextFrames = (count = 3) =>
    currentPage().evaluate((n) => window.testbed.nextFrames(n), count);
  // Loads a file into the page's viewer; resolves to the entries or to {error} on rejection.
  const load = (fileName, bytes) =>
    currentPage().evaluate(
      async ({ fileName, data }) => {
        try {
          return await window.viewer.loadModel(fileName, window.testbed.fromBase64(data));
        } catch (error) {
          return { error: error.message, name: error.name };
        }
      },
      { fileName, data: toBase64(bytes) },
    );
  const select = (index) =>
    currentPage().evaluate((index) => {
      try {
        return { stats: window.viewer.selectModel(index) };
      } catch (error) {
        return { error: error.message };
      }
    }, index);
  return { describeView, nextFrames, load, select };
}

// The orbit controls rebuild the camera position from angles on every frame, which moves it by
// a few units in the last place; anything larger is a real change of the view.
export function expectSameView(actual, expected) {
  if (typeof expected === "number") {
    expect(actual).toBeCloseTo(expected, 9);
  } else if (expected !== null && typeof expected === "object") {
    expect(Object.keys(actual)).toEqual(Object.keys(expected));
    for (const key of Object.keys(expected)) expectSameView(actual[key], expected[key]);
  } else {
    expect(actual).toEqual(expected);
  }
}

export const THREE_BOXES = [
  { name: "  Left  ", size: [10, 20, 5] },
  { name: "Middle", size: [2, 2, 2], offset: [-1, -1, -1] },
  { size: [40, 2, 4] },
];
export const threeBoxes = boxesThreeMf(THREE_BOXES);
export const cube = boxStl([2, 2, 2]);
