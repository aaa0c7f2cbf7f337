// The screen's icons in Chromium: Lucide line icons at their sizes in every place.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { modelFile, ok } from "../fake-host.js";
import { THREE_MF_ERROR, brokenBytes } from "../screen-cases.js";
import { clickButton, waitForStatus } from "../screen-page.js";

let page;
const open = async (openScreen, rules, options) => ({ page } = await openScreen(rules, options));

describe("icons", () => {
  it("are Lucide line icons at their sizes in every place", async ({ openScreen }) => {
    await open(openScreen, {
      open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)),
    });
    await clickButton(page, "Open");
    await waitForStatus(page, THREE_MF_ERROR);
    await page.evaluate(() =>
      document
        .querySelector(".viewport")
        .dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true })),
    );
    await page.click(".topbar .secondary-button", { force: true });
    const icons = await page.evaluate(() => {
      const read = (selector) => {
        const svg = document.querySelector(selector);
        if (!svg) return null;
        const names = [
          "width",
          "height",
          "viewBox",
          "fill",
          "stroke",
          "stroke-width",
          "stroke-linecap",
          "stroke-linejoin",
          "aria-hidden",
        ];
        return {
          class: svg.getAttribute("class"),
          ...Object.fromEntries(names.map((n) => [n, svg.getAttribute(n)])),
        };
      };
      return {
        open: read(".primary-button svg"),
        about: read(".topbar .secondary-button svg"),
        stats: read(".stats-panel > .panel-heading svg"),
        overlay: read(".drop-overlay svg"),
        recovery: read(".recovery-box svg"),
        status: read(".status-line svg"),
        close: read(".icon-button svg"),
        link: read(".link-row svg"),
      };
    });
    const icon = (name, size) => ({
      class: `lucide-icon lucide lucide-${name}`,
      width: String(size),
      height: String(size),
      viewBox: "0 0 24 24",
      fill: "none",
      stroke: "currentColor",
      "stroke-width": "2",
      "stroke-linecap": "round",
      "stroke-linejoin": "round",
      "aria-hidden": "true",
    });
    expect(icons).toEqual({
      open: icon("folder-open", 18),
      about: icon("info", 16),
      stats: icon("info", 17),
      overlay: icon("file-up", 34),
      recovery: icon("external-link", 16),
      status: icon("rotate-ccw", 15),
      close: icon("x", 18),
      link: icon("external-link", 15),
    });
  });

  it("the empty-state icon is file-up at 36", async ({ openScreen }) => {
    await open(openScreen);
    const svg = await page.evaluate(() => {
      const element = document.querySelector(".empty-state svg");
      return [
        element.getAttribute("class"),
        element.getAttribute("width"),
        element.getAttribute("height"),
      ];
    });
    expect(svg).toEqual(["lucide-icon lucide lucide-file-up", "36", "36"]);
  });
});
