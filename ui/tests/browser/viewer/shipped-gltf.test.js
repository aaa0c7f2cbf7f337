// glTF files as they ship, opened by the viewer under the product's content policy: compressed
// meshes (Draco, meshopt with quantized positions), KTX2 and WebP textures, a metallic sphere lit
// by the generated environment, and an animation that plays and pauses. Each is read back from
// the view's pixels.
import { describe, expect } from "vitest";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { contentPolicyFor } from "../content-policy.js";
import { browserTest } from "../fixtures.js";
import { TESTBED_PAGE, repoRoot } from "../../../../testkit/browser/harness.js";
import { boxStl, toBase64 } from "../../../../testkit/models/models.js";
import {
  animatedGlb,
  dracoGlb,
  ktx2Glb,
  meshoptGlb,
  metalSphereGlb,
  sphereGeometry,
  unknownExtensionGlb,
  webpGltf,
} from "../../../../testkit/models/shipped-gltf.js";
import { readPng } from "../picture-reading.js";

const ARTIFACTS = join(repoRoot, "test-artifacts");
// One page for the file, each test with a viewer of its own in it; the test of which decoder files
// a page asks for opens a fresh page, which has fetched none yet.
const test = browserTest({
  vitePlugins: [contentPolicyFor(TESTBED_PAGE)],
}).extend({
  shared: [
    async ({ chromium, sources }, use) => {
      const page = await chromium.context.newPage();
      await page.goto(`${sources.url}${TESTBED_PAGE}`);
      await page.waitForFunction(() => window.testbedReady === true);
      await use(page);
      await page.close();
    },
    { scope: "file" },
  ],
  viewerPage: async ({ shared }, use) => use(await withViewer(shared)),
});

// Puts a new viewer in `page` (under the policy), in place of the one before; `violations` gathers
// what the policy refused from then on.
async function withViewer(page) {
  await page.evaluate(() => {
    window.viewer?.dispose();
    document.getElementById("viewport").replaceChildren();
    window.violations = [];
    if (!window.watchingPolicy) {
      window.watchingPolicy = true;
      document.addEventListener("securitypolicyviolation", (event) =>
        window.violations.push(`${event.effectiveDirective} ${event.blockedURI}`),
      );
    }
    window.viewer = window.testbed.createViewer(document.getElementById("viewport"));
  });
  return page;
}

// Loads a file into the page's viewer: its entries' stats, or {error}.
function load(page, fileName, bytes) {
  return page.evaluate(
    async ({ fileName, data }) => {
      try {
        const entries = await window.viewer.loadModel(fileName, window.testbed.fromBase64(data));
        await window.testbed.nextFrames(5);
        return { stats: entries[0].stats };
      } catch (error) {
        return { error: error.message };
      }
    },
    { fileName, data: toBase64(bytes) },
  );
}

// The view's picture, kept as an artifact, and the pixels of a square in its middle.
async function middlePixels(page, name, size = 40) {
  const png = await page.locator("#viewport").screenshot();
  await mkdir(ARTIFACTS, { recursive: true });
  await writeFile(join(ARTIFACTS, `shipped-${name}.png`), png);
  const picture = await readPng(page, png);
  const pixels = [];
  const [cx, cy] = [picture.width / 2, picture.height / 2];
  for (let y = cy - size / 2; y < cy + size / 2; y += 4) {
    for (let x = cx - size / 2; x < cx + size / 2; x += 4) pixels.push(picture.pixel(x, y));
  }
  return { pixels, picture, png };
}

const BOX_STATS = { vertices: 24, faces: 12, boundingBox: { x: 2, y: 2, z: 2 } };

// What each file's middle shows: its colour, told by which channels lead and by how much.
const COLOURED = [
  {
    name: "draco.glb",
    file: () => dracoGlb(sphereGeometry(1)),
    colour: ([r, g, b]) => g > r + 60 && g > b + 60,
    stats: (stats) => expect(stats.faces).toBe(2208),
  },
  {
    name: "meshopt.glb",
    file: () => meshoptGlb(),
    colour: ([r, g, b]) => r > g + 30 && g > b + 30,
    stats: (stats) => expect(stats).toEqual(BOX_STATS),
  },
  {
    name: "ktx2.glb",
    file: () => ktx2Glb(),
    colour: ([r, g, b]) => r > g + 80 && r > b + 80,
    stats: (stats) => expect(stats).toEqual(BOX_STATS),
  },
  {
    name: "webp.gltf",
    file: () => webpGltf(),
    colour: ([r, g, b]) => b > g + 60 && r > g + 30,
    stats: (stats) => expect(stats).toEqual(BOX_STATS),
  },
];

describe("compressed meshes and textures", () => {
  test.for(COLOURED)("$name opens in its colours", async (item, { viewerPage: page }) => {
    const loaded = await load(page, item.name, await item.file());
    expect(loaded.error).toBeUndefined();
    item.stats(loaded.stats);
    const { pixels } = await middlePixels(page, item.name);
    const matching = pixels.filter(item.colour).length;
    expect(matching, JSON.stringify(pixels.slice(0, 8))).toBe(pixels.length);
    expect(await page.evaluate(() => window.violations)).toEqual([]);
  });

  test("the decoders' files are asked for only by a file that needs them", async ({
    openTestPage,
  }) => {
    const page = await withViewer(await openTestPage(TESTBED_PAGE));
    // What the page fetched, from the server or its cache alike.
    const decoderFiles = () =>
      page.evaluate(() =>
        performance
          .getEntriesByType("resource")
          .map((entry) => new URL(entry.name).pathname)
          .filter((path) => /draco|basis|meshopt/.test(path)),
      );
    await load(page, "sphere.glb", metalSphereGlb());
    expect(await decoderFiles()).toEqual([]);
    await load(page, "draco.glb", await dracoGlb(sphereGeometry(1)));
    const fetched = await decoderFiles();
    expect(fetched.some((path) => path.includes("draco_decoder.wasm"))).toBe(true);
    expect(fetched.some((path) => /basis|meshopt/.test(path))).toBe(false);
  });

  test("a file requiring an extension the viewer does not read names it", async ({
    viewerPage: page,
  }) => {
    const loaded = await load(page, "odd.glb", unknownExtensionGlb("EXT_made_up_compression"));
    expect(loaded.error).toContain('"EXT_made_up_compression"');
  });
});

describe("materials as authored", () => {
  test("a metallic sphere reflects the generated room: bright, with highlights", async ({
    viewerPage: page,
  }) => {
    const loaded = await load(page, "sphere.glb", metalSphereGlb());
    expect(loaded.error).toBeUndefined();
    const { pixels } = await middlePixels(page, "metal-sphere.glb", 120);
    const brightness = pixels.map(([r, g, b]) => (r + g + b) / 3);
    const mean = brightness.reduce((sum, value) => sum + value, 0) / brightness.length;
    // Gold: a bright surface on average, near-white highlights, and red over blue wherever the
    // highlights have not turned it white.
    expect(mean).toBeGreaterThan(90);
    expect(Math.max(...brightness)).toBeGreaterThan(200);
    for (const [r, , b] of pixels) expect(r).toBeGreaterThanOrEqual(b);
    expect(pixels.filter(([r, , b]) => r > b + 40).length).toBeGreaterThan(pixels.length * 0.6);
  });

  test("the environment lights reflective materials only: a plain glTF and an STL keep the view's lights", async ({
    viewerPage: page,
  }) => {
    const reflecting = () =>
      page.evaluate(() => {
        let found = false;
        window.viewer.scene.traverse((node) => {
          if (node.isMesh && [node.material].flat().some((material) => material?.envMap)) {
            found = true;
          }
        });
        return found;
      });
    await load(page, "sphere.glb", metalSphereGlb());
    expect(await reflecting()).toBe(true);
    await load(page, "painted.glb", ktx2Glb());
    expect(await reflecting()).toBe(false);
    await load(page, "cube.stl", boxStl([2, 2, 2]));
    expect(await reflecting()).toBe(false);
    expect(await page.evaluate(() => window.viewer.scene.environment)).toBe(null);
  });
});

describe("animation", () => {
  // The view's picture, as base64 of its pixels, and whether a frame is asked for.
  const snapshot = async (page) => ({
    picture: Buffer.from(await page.locator("#viewport").screenshot()).toString("base64"),
    resting: await page.evaluate(() => window.viewer.animationFrame === 0),
  });

  test("the first animation plays, changes the picture, and rests when paused", async ({
    viewerPage: page,
  }) => {
    const loaded = await load(page, "animated.glb", animatedGlb());
    expect(loaded.stats).toEqual({
      vertices: 24,
      faces: 12,
      animations: 2,
      boundingBox: { x: 2, y: 2, z: 2 },
    });
    const state = () => page.evaluate(() => window.viewer.animation.state);
    expect(await state()).toMatchObject({ names: ["Spin", "Bob"], index: 0, playing: true });

    const first = await snapshot(page);
    await page.waitForFunction((t) => window.viewer.animation.state.time > t + 0.3, 0);
    const second = await snapshot(page);
    expect(first.resting).toBe(false);
    expect(second.picture).not.toBe(first.picture);

    await page.evaluate(() => window.viewer.animation.pause());
    await page.evaluate(() => window.testbed.nextFrames(3));
    const paused = await snapshot(page);
    const pausedTime = (await state()).time;
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 400)));
    const later = await snapshot(page);
    expect(paused.resting).toBe(true);
    expect(later.resting).toBe(true);
    expect(later.picture).toBe(paused.picture);
    expect((await state()).time).toBe(pausedTime);

    // Moving the time while paused draws the one frame that shows it, then rests again.
    await page.evaluate(() => window.viewer.animation.seek(2));
    await page.evaluate(() => window.testbed.nextFrames(3));
    const moved = await snapshot(page);
    expect(moved.picture).not.toBe(later.picture);
    expect(moved.resting).toBe(true);
    expect(await state()).toMatchObject({ time: 2, playing: false, duration: 4 });

    await page.evaluate(() => window.viewer.animation.select(1));
    expect(await state()).toMatchObject({ index: 1, time: 0, duration: 2, playing: false });
    await page.evaluate(() => window.viewer.animation.play());
    expect((await state()).playing).toBe(true);
    await load(page, "cube.stl", boxStl([2, 2, 2]));
    expect(await state()).toMatchObject({ names: [], playing: false });
    expect((await snapshot(page)).resting).toBe(true);
  });
});
