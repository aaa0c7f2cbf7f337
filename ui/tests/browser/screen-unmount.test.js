// What the screen gives back when it is unmounted: the "open-file" subscription and the viewer.
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { launchChromium, startViteServer } from "./harness.js";
import { hold, installFakeHost, ok } from "./fake-host.js";

let server;
let browser;
let page;

beforeAll(async () => {
  server = await startViteServer({ plugins: [svelte()] });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

afterEach(async () => {
  await page?.close();
});

async function mountScreen(rules) {
  page = await browser.context.newPage();
  const host = await installFakeHost(page, rules);
  await page.goto(`${server.url}/tests/browser/pages/screen-mount.html`);
  await page.waitForFunction(() => window.screenPageReady === true);
  await page.evaluate(() => window.mountScreen());
  await page.waitForSelector(".viewer-shell canvas");
  return host;
}

// Keeps the canvas reachable after the screen is gone, to ask whether its context was released.
const keepCanvas = () =>
  page.evaluate(() => {
    window.keptCanvas = document.querySelector(".viewport canvas");
  });

const canvasReleased = () =>
  page.evaluate(() => {
    const gl = window.keptCanvas.getContext("webgl2") ?? window.keptCanvas.getContext("webgl");
    return gl === null || gl.isContextLost();
  });

it("ends the open-file subscription and disposes the viewer", async () => {
  const host = await mountScreen({});
  await expect.poll(() => host.listeners()).toEqual([{ listener: 1, event: "open-file" }]);
  await keepCanvas();
  expect(await canvasReleased()).toBe(false);

  await page.evaluate(() => window.unmountScreen());
  await expect.poll(() => host.unlistened()).toEqual([1]);
  expect(await host.listeners()).toEqual([]);
  expect(await canvasReleased()).toBe(true);
  expect(await page.evaluate(() => document.querySelector(".viewer-shell"))).toBeNull();
});

it("ends a subscription that comes into place only after the screen is gone", async () => {
  const host = await mountScreen({ listen: hold() });
  await expect.poll(() => host.held()).toEqual(["listen"]);
  await page.evaluate(() => window.unmountScreen());
  await host.release("listen", ok(null));
  await expect.poll(() => host.unlistened()).toEqual([1]);
  expect(await host.listeners()).toEqual([]);
});
