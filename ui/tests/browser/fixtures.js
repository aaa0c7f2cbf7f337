// The browser tests' set-up as Vitest fixtures: one Chromium and one server per test file, a
// fresh page per test that is closed after it, whatever the test did.
import { rm } from "node:fs/promises";
import { test as base } from "vitest";
import {
  buildUi,
  launchChromium,
  serveDirectory,
  startViteServer,
} from "../../../testkit/browser/harness.js";
import { openScreen } from "./screen-page.js";

// A page of tests/browser/pages by its file name, or a path on the Vite server as it is (the kit's
// TESTBED_PAGE).
export const testPagePath = (page) =>
  page.startsWith("/") ? page : `/tests/browser/pages/${page}`;

// `vitePlugins` go to the Vite server of the UI sources (see `sources`).
export function browserTest({ vitePlugins = [] } = {}) {
  return base.extend({
    chromium: [
      async ({}, use) => {
        const browser = await launchChromium();
        await use(browser);
        await browser.close();
      },
      { scope: "file" },
    ],

    // The built UI served on loopback: `url` and the `dist` folder.
    builtUi: [
      async ({}, use) => {
        const dist = await buildUi();
        const server = await serveDirectory(dist);
        await use({ dist, url: server.url });
        await server.close();
        await rm(dist, { recursive: true, force: true });
      },
      { scope: "file" },
    ],

    // The UI sources through a Vite dev server, for the test pages (see `testPagePath`).
    sources: [
      async ({}, use) => {
        const server = await startViteServer({ plugins: vitePlugins });
        await use(server);
        await server.close();
      },
      { scope: "file" },
    ],

    // Opens a test page (see `testPagePath`) from the UI sources once it says it is ready;
    // `prepare(page)` runs before it loads.
    openTestPage: async ({ chromium, sources }, use) => {
      const pages = [];
      await use(async (name, prepare = async () => {}) => {
        const page = await chromium.context.newPage();
        pages.push(page);
        await prepare(page);
        await page.goto(`${sources.url}${testPagePath(name)}`);
        await page.waitForFunction(() => window.testbedReady === true);
        return page;
      });
      for (const page of pages) await page.close();
    },

    // Opens the built screen with a fake host: open(rules, options) gives {page, host}.
    openScreen: async ({ chromium, builtUi }, use) => {
      const pages = [];
      await use(async (rules, options) => {
        const opened = await openScreen({ browser: chromium, url: builtUi.url }, rules, options);
        pages.push(opened.page);
        return opened;
      });
      for (const page of pages) await page.close();
    },
  });
}

export const test = browserTest();
