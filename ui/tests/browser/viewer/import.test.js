// The glTF import under the page's content policy in a real browser: images load through image
// elements from blob: and data: URLs, embedded buffers need no fetch, and nothing that a file
// names beside itself is ever requested.
import { beforeEach, describe, expect } from "vitest";
import { contentPolicyFor } from "../content-policy.js";
import { browserTest } from "../fixtures.js";

const requested = [];
const contentPolicy = contentPolicyFor("import.html", (path) => requested.push(path));

// One page for the whole file: the tests only read what it imports.
const test = browserTest({ vitePlugins: [contentPolicy] }).extend({
  page: [
    async ({ chromium, sources }, use) => {
      const page = await chromium.context.newPage();
      await page.goto(`${sources.url}/tests/browser/pages/import.html`);
      await page.waitForFunction(() => window.testbedReady === true);
      await use(page);
      await page.close();
    },
    { scope: "file" },
  ],
});

beforeEach(() => {
  requested.length = 0;
});

const TRIANGLE = { vertices: 3, faces: 1, boundingBox: { x: 2, y: 3, z: 0 } };

describe("glTF under the content policy", () => {
  test("the policy is in force: the page cannot fetch a data: URL", async ({ page }) => {
    const outcome = await page.evaluate(() =>
      fetch("data:,x").then(
        () => "fetched",
        () => "refused",
      ),
    );
    expect(outcome).toBe("refused");
  });

  test.for([
    ["kept in the binary chunk", "bufferView", {}],
    ["given as a data: URI", "data", {}],
    ["given as a data: URI in a JSON file with a data: buffer", "data", { bufferUri: "data" }],
  ])("shows a texture %s", async ([, imageIn, options], { page }) => {
    const summary = await page.evaluate(
      async ({ imageIn, options }) => {
        const bytes = await window.testbed.texturedTriangle(imageIn, options);
        return window.testbed.importSummary("textured.gltf", bytes);
      },
      { imageIn, options },
    );
    expect(summary).toEqual({
      stats: TRIANGLE,
      map: { width: 2, height: 2, kind: "HTMLImageElement" },
    });
  });

  test("leaves off an image named beside the file, without asking for it", async ({ page }) => {
    const summary = await page.evaluate(async () => {
      const bytes = await window.testbed.texturedTriangle("relative");
      return window.testbed.importSummary("textured.glb", bytes);
    });
    expect(summary).toEqual({ stats: TRIANGLE, map: null });
    expect(requested.filter((path) => path.includes("texture.png"))).toEqual([]);
  });

  test("refuses a buffer named beside the file, without asking for it", async ({ page }) => {
    const summary = await page.evaluate(() => {
      const { triangleGltf, gltfText, importSummary } = window.testbed;
      return importSummary("scene.gltf", gltfText(triangleGltf({ uri: "scene.bin" }).json));
    });
    expect(summary).toEqual({ error: 'THREE.GLTFLoader: Failed to load buffer "scene.bin".' });
    expect(requested.filter((path) => path.includes("scene.bin"))).toEqual([]);
  });
});

describe("3MF under the content policy", () => {
  test("shows the texture of a flattened package", async ({ page }) => {
    const summary = await page.evaluate(async () => {
      const { texturedThreeMf, importThreeMfSummary } = window.testbed;
      return importThreeMfSummary("textured.3mf", await texturedThreeMf());
    });
    // The whole build comes first and carries the texture of the part it holds.
    expect(summary).toEqual([
      {
        name: "Model 1",
        stats: { vertices: 11, faces: 13, boundingBox: { x: 2, y: 3, z: 1 } },
        textures: [true],
        whole: true,
      },
      {
        name: "Textured",
        stats: { vertices: 3, faces: 1, boundingBox: { x: 2, y: 3, z: 0 } },
        textures: [true],
      },
      {
        name: "Model 2",
        stats: { vertices: 8, faces: 12, boundingBox: { x: 1, y: 1, z: 1 } },
        textures: [],
      },
    ]);
  });

  test("reads every catalogued package as three.js's 3MF parser did, on the page and with the parse worker", async ({
    page,
  }) => {
    const readings = await page.evaluate(() => window.testbed.threeMfReadings());
    expect(readings.length).toBeGreaterThan(60);
    expect(readings.filter(({ ours }) => ours.parts?.length > 0).length).toBeGreaterThan(40);
    for (const { label, ours, throughWorker, handedOver, theirs } of readings) {
      expect(ours, label).toEqual(theirs);
      expect(throughWorker, label).toEqual(theirs);
      expect(handedOver, label).toEqual([true]);
    }
  });
});
