// The layout cases that matter in Chromium (long names, many models, long errors, small windows,
// the narrow layout).
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { fail } from "../fake-host.js";
import { cube, manyModels as models } from "../screen-cases.js";
import { boxes, clickButton, showScreenFile, styles, waitForStatus } from "../screen-page.js";

let page;
const open = async (openScreen, rules, options) => ({ page } = await openScreen(rules, options));
const showFile = async (openScreen, ...file) =>
  ({ page } = await showScreenFile(openScreen, ...file));

describe("layout cases", () => {
  it.for([
    [1200, 800],
    [900, 620],
    [600, 500],
  ])(
    "a long file name is cut with an ellipsis and the buttons stay in the bar at %ix%i",
    async ([width, height], { openScreen }) => {
      const name = `${"very-long-model-name-".repeat(16)}final.stl`;
      await showFile(openScreen, name, cube, "Ready", { viewport: { width, height } });
      const measure = await page.evaluate(() => {
        const p = document.querySelector(".brand p");
        const bar = document.querySelector(".topbar").getBoundingClientRect();
        const about = document.querySelector(".topbar .secondary-button").getBoundingClientRect();
        const openButton = document.querySelector(".primary-button").getBoundingClientRect();
        return {
          cut: p.scrollWidth > p.clientWidth,
          lines: Math.round(p.getBoundingClientRect().height / 16.2),
          barHeight: bar.height,
          aboutRight: about.right,
          openLeft: openButton.left,
          aboutWidth: about.width,
          pRight: p.getBoundingClientRect().right,
        };
      });
      expect(measure.cut).toBe(true);
      expect(measure.lines).toBe(1);
      expect(measure.barHeight).toBe(68);
      expect(measure.aboutRight).toBeLessThanOrEqual(width - 16);
      expect(measure.pRight).toBeLessThanOrEqual(measure.openLeft);
      expect(measure.aboutWidth).toBeGreaterThan(60);
    },
  );

  it("long model names are cut while their counts stay whole", async ({ openScreen }) => {
    const longName = (i) =>
      `Bracket with a very long descriptive name number ${i + 1} for the assembly line`;
    await showFile(openScreen, "long.3mf", models(3, longName), "Ready · 3 models");
    const rows = await page.evaluate(() =>
      [...document.querySelectorAll(".model-list button")].map((button) => {
        const name = button.querySelector(".model-name");
        const verts = button.querySelector(".model-verts");
        const b = button.getBoundingClientRect();
        const v = verts.getBoundingClientRect();
        return {
          nameCut: name.scrollWidth > name.clientWidth,
          ellipsis: getComputedStyle(name).textOverflow,
          vertsWhole: verts.scrollWidth <= verts.clientWidth,
          vertsInside: v.left >= b.left && v.right <= b.right - 10,
          buttonWidth: Math.round(b.width),
        };
      }),
    );
    const row = { ellipsis: "ellipsis", vertsWhole: true, vertsInside: true, buttonWidth: 247 };
    // "All parts" heads the list, short enough to show whole.
    expect(rows).toEqual([{ ...row, nameCut: false }, ...Array(3).fill({ ...row, nameCut: true })]);
  });

  it.for([
    [1200, 800],
    [1920, 1200],
    [900, 620],
  ])(
    "twenty models scroll inside 42%% of the panel at %ix%i and the rest stays visible",
    async ([width, height], { openScreen }) => {
      await showFile(openScreen, "twenty.3mf", models(20), "Ready · 20 models", {
        viewport: { width, height },
      });
      const measure = await page.evaluate(() => {
        const panel = document.querySelector(".stats-panel");
        const list = document.querySelector(".model-list");
        const ul = list.querySelector("ul");
        const panelBox = panel.getBoundingClientRect();
        const contentHeight = panel.clientHeight - 32;
        const inside = (selector) => {
          const box = document.querySelector(selector).getBoundingClientRect();
          return box.top >= panelBox.top && box.bottom <= panelBox.bottom - 16;
        };
        return {
          share: list.getBoundingClientRect().height / contentHeight,
          scrolls: ul.scrollHeight > ul.clientHeight,
          entries: ul.children.length,
          visible: [".stats-panel > .panel-heading", ".stats-panel dl", ".status-line"].map(inside),
        };
      });
      expect(measure.share).toBeLessThanOrEqual(0.42 + 0.002);
      expect(measure.share).toBeGreaterThan(0.4);
      expect(measure.scrolls).toBe(true);
      expect(measure.entries).toBe(21); // "All parts" and the twenty
      expect(measure.visible).toEqual([true, true, true]);
    },
  );

  it("a very long error wraps inside the 280px panel", async ({ openScreen }) => {
    const message = `The file could not be read: ${"/very/deep/folder".repeat(30)}/model.stl is missing`;
    await open(openScreen, { open_model_file: fail(message) });
    await clickButton(page, "Open");
    await waitForStatus(page, message);
    const box = await boxes(page, [
      ".stats-panel",
      ".status-line",
      ".status-line > span:last-child",
    ]);
    expect(box[".stats-panel"].width).toBe(280);
    expect(box[".status-line"].right).toBeLessThanOrEqual(box[".stats-panel"].right - 16);
    expect(box[".status-line > span:last-child"].right).toBeLessThanOrEqual(
      box[".stats-panel"].right - 16,
    );
    expect(box[".status-line > span:last-child"].height).toBeGreaterThan(100);
  });

  it("the document never scrolls at any window size from 320x300 to 1920x1200", async ({
    openScreen,
  }) => {
    await showFile(openScreen, "twenty.3mf", models(20), "Ready · 20 models");
    const sizes = [
      [320, 300],
      [480, 360],
      [760, 500],
      [761, 500],
      [900, 620],
      [1200, 800],
      [1920, 1200],
    ];
    for (const [width, height] of sizes) {
      await page.setViewportSize({ width, height });
      const measure = await page.evaluate(() => {
        const shell = document.querySelector(".viewer-shell").getBoundingClientRect();
        return {
          overflow: [
            getComputedStyle(document.documentElement).overflow,
            getComputedStyle(document.body).overflow,
          ],
          scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
          shell: [shell.width, shell.height],
          aboutRight: document.querySelector(".topbar .secondary-button").getBoundingClientRect()
            .right,
          strip: document.querySelector(".tool-strip").getBoundingClientRect().toJSON(),
          wrap: document.querySelector(".viewport-wrap").getBoundingClientRect().toJSON(),
          stripRow: (({ scrollWidth, clientWidth }) => scrollWidth - clientWidth)(
            document.querySelector(".tool-row"),
          ),
        };
      });
      const size = `${width}x${height}`;
      expect(measure.overflow, size).toEqual(["hidden", "hidden"]);
      expect(measure.scroll, size).toEqual([width, height]);
      expect(measure.shell, size).toEqual([width, height]);
      expect(measure.aboutRight, size).toBeLessThanOrEqual(width);
      // The tool strip stays inside the viewport, and its buttons inside the strip.
      expect(measure.strip.left, size).toBeGreaterThanOrEqual(measure.wrap.left);
      expect(measure.strip.right, size).toBeLessThanOrEqual(measure.wrap.right);
      expect(measure.stripRow, size).toBe(0);
    }
  });

  it("switches to the narrow layout at 760px and below", async ({ openScreen }) => {
    await showFile(openScreen, "cube.stl", cube, "Ready");
    for (const [width, narrow] of [
      [760, true],
      [761, false],
      [480, true],
      [1200, false],
    ]) {
      await page.setViewportSize({ width, height: 600 });
      const box = await boxes(page, [
        ".viewport-wrap",
        ".stats-panel",
        ".workspace",
        ".tool-strip",
      ]);
      const panel = await styles(page, ".stats-panel", [
        "border-left-width",
        "border-top",
        "border-left",
      ]);
      const status = await styles(page, ".status-line", ["margin-top"]);
      const at = `${width}px`;
      // The tool strip lies inside the viewport in both layouts, clear of the stats panel.
      const strip = box[".tool-strip"];
      const wrap = box[".viewport-wrap"];
      expect(strip.left, at).toBeGreaterThanOrEqual(wrap.left);
      expect(strip.top, at).toBeGreaterThanOrEqual(wrap.top);
      expect(strip.right, at).toBeLessThanOrEqual(wrap.right);
      expect(strip.bottom, at).toBeLessThanOrEqual(wrap.bottom);
      if (narrow) {
        expect(box[".stats-panel"].width, at).toBe(width);
        expect(box[".stats-panel"].top, at).toBe(box[".viewport-wrap"].bottom);
        expect(box[".stats-panel"].bottom, at).toBe(box[".workspace"].bottom);
        expect(box[".viewport-wrap"].height, at).toBeGreaterThan(0);
        expect(panel["border-left-width"], at).toBe("0px");
        expect(panel["border-top"], at).toBe("1px solid rgb(35, 40, 48)");
        expect(status["margin-top"], at).toBe("0px");
      } else {
        expect(box[".stats-panel"].width, at).toBe(280);
        expect(box[".stats-panel"].left, at).toBe(box[".viewport-wrap"].right);
        expect(panel["border-left"], at).toBe("1px solid rgb(35, 40, 48)");
        expect(parseFloat(status["margin-top"]), at).toBeGreaterThan(0);
      }
    }
  });

  it.for([
    [1200, 800, 360],
    [360, 500, 324],
  ])(
    "the empty-state button is centred in the viewport at %ix%i and %ipx wide",
    async ([width, height, expected], { openScreen }) => {
      await open(openScreen, {}, { viewport: { width, height } });
      const box = await boxes(page, [".viewport-wrap", ".empty-state"]);
      const wrap = box[".viewport-wrap"];
      const button = box[".empty-state"];
      expect(button.width).toBe(expected);
      expect(Math.abs(button.left + button.width / 2 - (wrap.left + wrap.width / 2))).toBeLessThan(
        1,
      );
      expect(Math.abs(button.top + button.height / 2 - (wrap.top + wrap.height / 2))).toBeLessThan(
        1,
      );
    },
  );
});
