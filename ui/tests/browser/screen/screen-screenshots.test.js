// Screenshots of the screen's main states in Chromium, kept in test-artifacts/screens.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { repoRoot } from "../../../../testkit/browser/harness.js";
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { modelFile, ok } from "../fake-host.js";
import { THREE_MF_ERROR, assembly, brokenBytes } from "../screen-cases.js";
import { clickButton, readScreen, showScreenFile, waitForStatus } from "../screen-page.js";

let page;
const open = async (openScreen, rules, options) => ({ page } = await openScreen(rules, options));
const showFile = async (openScreen, ...file) =>
  ({ page } = await showScreenFile(openScreen, ...file));

const SCREENS = join(repoRoot, "test-artifacts", "screens");

describe("screenshots", () => {
  // Four screens opened one after the other: more than one test's time on a loaded machine.
  it(
    "saves the empty, showing, failed, about, dragging and narrow screens",
    {
      timeout: 240000,
    },
    async ({ openScreen }) => {
      await mkdir(SCREENS, { recursive: true });
      await open(openScreen);
      await page.screenshot({ path: join(SCREENS, "empty.png") });
      await page.close();

      await showFile(openScreen, "assembly.3mf", assembly, "Ready · 3 models");
      await page.waitForTimeout(500);
      await page.screenshot({ path: join(SCREENS, "showing.png") });
      await page.evaluate(() =>
        document
          .querySelector(".viewport")
          .dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true })),
      );
      await page.screenshot({ path: join(SCREENS, "dragging.png") });
      await page.close();

      await open(openScreen, {
        open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)),
      });
      await clickButton(page, "Open");
      await waitForStatus(page, THREE_MF_ERROR);
      await page.screenshot({ path: join(SCREENS, "failed.png") });
      await clickButton(page, "About");
      await page.screenshot({ path: join(SCREENS, "about.png") });
      await page.close();

      await showFile(openScreen, "assembly.3mf", assembly, "Ready · 3 models", {
        viewport: { width: 700, height: 760 },
      });
      await page.waitForTimeout(500);
      await page.screenshot({ path: join(SCREENS, "narrow.png") });
      const screen = await readScreen(page);
      expect(screen.status).toBe("Ready · 3 models");
    },
  );
});
