// What the screen gives back when it is unmounted: its subscriptions and the viewer.
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { expect } from "vitest";
import { browserTest } from "../fixtures.js";
import { hold, installFakeHost, ok } from "../fake-host.js";

const it = browserTest({ vitePlugins: [svelte()] });

let page;

async function mountScreen(openTestPage, rules) {
  let host;
  page = await openTestPage("screen-mount.html", async (fresh) => {
    host = await installFakeHost(fresh, rules);
  });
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

it("ends its subscriptions and disposes the viewer", async ({ openTestPage }) => {
  const host = await mountScreen(openTestPage, {});
  await expect
    .poll(() => host.listeners())
    .toEqual([
      { listener: 1, event: "open-file" },
      { listener: 2, event: "refusal" },
      { listener: 3, event: "view-restarted" },
    ]);
  await keepCanvas();
  expect(await canvasReleased()).toBe(false);

  await page.evaluate(() => window.unmountScreen());
  await expect.poll(() => host.unlistened()).toEqual([1, 2, 3]);
  expect(await host.listeners()).toEqual([]);
  expect(await canvasReleased()).toBe(true);
  expect(await page.evaluate(() => document.querySelector(".viewer-shell"))).toBeNull();
});

it("ends subscriptions that come into place only after the screen is gone", async ({
  openTestPage,
}) => {
  const host = await mountScreen(openTestPage, { listen: hold() });
  await expect.poll(() => host.held()).toEqual(["listen", "listen", "listen"]);
  await page.evaluate(() => window.unmountScreen());
  await host.release("listen", ok(null));
  await host.release("listen", ok(null));
  await host.release("listen", ok(null));
  await expect.poll(() => host.unlistened()).toEqual([1, 2, 3]);
  expect(await host.listeners()).toEqual([]);
});
