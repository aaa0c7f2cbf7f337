// The glTF import under the page's content policy in a real browser: images load through image
// elements from blob: and data: URLs, embedded buffers need no fetch, and nothing that a file
// names beside itself is ever requested.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { launchChromium, startViteServer } from "./harness.js";

// The product's policy, with the bridge origin of the GTK shell.
const POLICY =
  "default-src 'self'; img-src 'self' asset: data: blob:; style-src 'self' 'unsafe-inline'; " +
  "script-src 'self'; worker-src 'self' blob:; connect-src 'self' ipc: http://ipc.localhost";

const requested = [];
const contentPolicy = {
  name: "import-test-content-policy",
  configureServer(server) {
    server.middlewares.use((req, res, next) => {
      requested.push(new URL(req.url, "http://localhost").pathname);
      if (req.url.startsWith("/tests/browser/pages/import.html")) {
        res.setHeader("Content-Security-Policy", POLICY);
      }
      next();
    });
  },
};

let server;
let browser;
let page;

beforeAll(async () => {
  server = await startViteServer({ plugins: [contentPolicy] });
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.goto(`${server.url}/tests/browser/pages/import.html`);
  await page.waitForFunction(() => window.testbedReady === true);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(() => {
  requested.length = 0;
});

const TRIANGLE = { vertices: 3, faces: 1, boundingBox: { x: 2, y: 3, z: 0 } };

describe("glTF under the content policy", () => {
  test("the policy is in force: the page cannot fetch a data: URL", async () => {
    const outcome = await page.evaluate(() =>
      fetch("data:,x").then(
        () => "fetched",
        () => "refused",
      ),
    );
    expect(outcome).toBe("refused");
  });

  test.each([
    ["kept in the binary chunk", "bufferView", {}],
    ["given as a data: URI", "data", {}],
    ["given as a data: URI in a JSON file with a data: buffer", "data", { bufferUri: "data" }],
  ])("shows a texture %s", async (_, imageIn, options) => {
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

  test("leaves off an image named beside the file, without asking for it", async () => {
    const summary = await page.evaluate(async () => {
      const bytes = await window.testbed.texturedTriangle("relative");
      return window.testbed.importSummary("textured.glb", bytes);
    });
    expect(summary).toEqual({ stats: TRIANGLE, map: null });
    expect(requested.filter((path) => path.includes("texture.png"))).toEqual([]);
  });

  test("refuses a buffer named beside the file, without asking for it", async () => {
    const summary = await page.evaluate(() => {
      const { triangleGltf, gltfText, importSummary } = window.testbed;
      return importSummary("scene.gltf", gltfText(triangleGltf({ uri: "scene.bin" }).json));
    });
    expect(summary).toEqual({ error: 'THREE.GLTFLoader: Failed to load buffer "scene.bin".' });
    expect(requested.filter((path) => path.includes("scene.bin"))).toEqual([]);
  });
});

describe("3MF under the content policy", () => {
  test("shows the texture of a flattened package", async () => {
    const summary = await page.evaluate(async () => {
      const { texturedThreeMf, importThreeMfSummary } = window.testbed;
      return importThreeMfSummary("textured.3mf", await texturedThreeMf());
    });
    expect(summary).toEqual([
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
});
