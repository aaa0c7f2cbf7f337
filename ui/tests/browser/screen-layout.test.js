// The page's structure and look in Chromium: the entry document, the element tree, the icons,
// the palette and type, and the layout cases that matter (long names, many models, long errors,
// small windows, the narrow layout). Screenshots of the main states go to test-artifacts/screens.
import { mkdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { repoRoot } from "./harness.js";
import { fail, hold, modelFile, ok } from "./fake-host.js";
import { brokenBytes, stlBoxes, threeMfPackage } from "./screen-fixtures.js";
import { openScreen, readScreen, startScreenSuite, waitForStatus } from "./screen-page.js";

const SCREENS = join(repoRoot, "test-artifacts", "screens");
const THREE_MF_ERROR =
  "This 3MF uses a multi-part/project structure that this lightweight viewer cannot fully read yet.";

const cube = stlBoxes(10, 20, 5);
const models = (count, name = (i) => `Part ${i + 1}`) =>
  threeMfPackage(
    Array.from({ length: count }, (_, i) => ({
      name: name(i),
      size: [4 + i, 3, 2],
      boxes: 1 + (i % 3),
    })),
  );
const assembly = threeMfPackage([
  { name: "Base plate", size: [40, 10, 30] },
  { name: "Arm", size: [5, 60, 5], boxes: 2 },
  { name: "Cap", size: [8, 8, 8], boxes: 3 },
]);

let suite;
let page;
let host;

beforeAll(async () => {
  suite = await startScreenSuite();
  await mkdir(SCREENS, { recursive: true });
});

afterAll(async () => {
  await suite?.close();
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

async function open(rules = {}, options = {}) {
  ({ page, host } = await openScreen(suite, rules, options));
}

async function showFile(fileName, bytes, status, options = {}) {
  await open({ get_launch_model: ok(modelFile(fileName, `/models/${fileName}`, bytes)) }, options);
  await waitForStatus(page, status);
}

function boxes(selectors) {
  return page.evaluate((list) => {
    const result = {};
    for (const selector of list) {
      const element = document.querySelector(selector);
      if (!element) {
        result[selector] = null;
        continue;
      }
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      result[selector] = { left, top, right, bottom, width, height };
    }
    return result;
  }, selectors);
}

function styles(selector, properties) {
  return page.evaluate(
    ([sel, props]) => {
      const style = getComputedStyle(document.querySelector(sel));
      return Object.fromEntries(props.map((prop) => [prop, style.getPropertyValue(prop)]));
    },
    [selector, properties],
  );
}

describe("entry document", () => {
  it("holds, in order, charset, viewport, icon, title, script, preload and stylesheet", async () => {
    const html = await readFile(join(suite.dist, "index.html"), "utf8");
    const head = html.match(/<head>([\s\S]*)<\/head>/)[1];
    const tags = [...head.matchAll(/<(meta|link|title|script)\b([^>]*)>/g)].map((m) => [
      m[1],
      m[2].trim(),
    ]);
    expect(tags.map(([tag]) => tag)).toEqual([
      "meta",
      "meta",
      "link",
      "title",
      "script",
      "link",
      "link",
    ]);
    expect(tags[0][1]).toMatch(/^charset="UTF-8"/);
    expect(tags[1][1]).toMatch(/name="viewport" content="width=device-width, initial-scale=1.0"/);
    expect(tags[2][1]).toMatch(/rel="icon" href="\/favicon.ico"/);
    expect(head).toMatch(/<title>VORN 3D Viewer<\/title>/);
    expect(tags[4][1]).toMatch(/^type="module" crossorigin src="\/assets\/index-[\w-]+\.js"$/);
    expect(tags[5][1]).toMatch(
      /^rel="modulepreload" crossorigin href="\/assets\/three-[\w-]+\.js"$/,
    );
    expect(tags[6][1]).toMatch(/^rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css"$/);
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">/i);
    expect(html.match(/<body>([\s\S]*)<\/body>/)[1].trim()).toBe('<div id="app"></div>');
  });

  it("mounts only main.app-shell into the app element, with the screen inside", async () => {
    await open();
    const tree = await page.evaluate(() => {
      const app = document.getElementById("app");
      return {
        app: [...app.children].map((child) => `${child.tagName}.${child.className}`),
        shell: [...app.firstElementChild.children].map((c) => c.tagName),
        body: [...document.body.children].map((child) => child.tagName),
        logo: document.querySelector(".brand-logo").getAttribute("src"),
      };
    });
    expect(tree.app).toEqual(["MAIN.app-shell"]);
    expect(tree.shell).toEqual(["SECTION"]);
    expect(tree.body).toEqual(["DIV"]);
    expect(tree.logo).toMatch(/^\/assets\/logo-[\w-]+\.png$/);
  });
});

describe("element tree", () => {
  it("has the screen's elements with their classes, roles, labels and button types", async () => {
    await showFile("assembly.3mf", assembly, "Ready · 3 models");
    const tree = await page.evaluate(() => {
      const strip = (element) =>
        [...element.classList].filter((name) => !name.startsWith("svelte-")).join(".");
      const describe = (element, depth) => {
        if (element.tagName === "svg" || element.tagName === "CANVAS")
          return element.tagName.toLowerCase();
        const name = [element.tagName.toLowerCase(), strip(element)].filter(Boolean).join(".");
        const attributes = ["role", "aria-label", "type", "alt"]
          .filter((attribute) => element.hasAttribute(attribute))
          .map((attribute) => `[${attribute}=${element.getAttribute(attribute)}]`)
          .join("");
        const children = [...element.children].map((child) => describe(child, depth + 1));
        return children.length ? { [name + attributes]: children } : name + attributes;
      };
      return describe(document.querySelector(".viewer-shell"), 0);
    });
    const entry = (button) => ({ li: [{ [button]: ["span.model-name", "span.model-verts"] }] });
    const activeLi = entry("button.active[type=button]");
    const li = entry("button[type=button]");
    expect(tree).toEqual({
      "section.viewer-shell[role=application][aria-label=VORN 3D Viewer]": [
        {
          "header.topbar": [
            { "div.brand": ["img.brand-logo[alt=]", { div: ["h1", "p"] }] },
            {
              "div.topbar-actions": [
                { "button.primary-button[type=button]": ["svg", "span"] },
                { "button.secondary-button[type=button]": ["svg", "span"] },
              ],
            },
          ],
        },
        {
          "div.workspace": [
            { "div.viewport-wrap": [{ "div.viewport": ["canvas"] }] },
            {
              "aside.stats-panel[aria-label=Model stats]": [
                {
                  "div.model-list[aria-label=Models in file]": [
                    { "div.panel-heading": ["span", "span.count"] },
                    { ul: [activeLi, li, li] },
                  ],
                },
                { "div.panel-heading": ["svg", "span"] },
                { dl: [{ div: ["dt", "dd"] }, { div: ["dt", "dd"] }, { div: ["dt", "dd"] }] },
                { "div.status-line": [{ span: ["svg"] }, "span"] },
              ],
            },
          ],
        },
      ],
    });
  });

  it("shows the empty-state button, the overlay and the recovery box where they belong", async () => {
    await open({ open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)) });
    const kinds = await page.evaluate(() => {
      const wrap = document.querySelector(".viewport-wrap");
      wrap.dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true }));
      return new Promise((done) =>
        requestAnimationFrame(() =>
          done([...wrap.children].map((child) => `${child.tagName}.${child.classList[0]}`)),
        ),
      );
    });
    expect(kinds).toEqual(["DIV.viewport", "DIV.drop-overlay", "BUTTON.empty-state"]);
    await page.evaluate(() =>
      document
        .querySelector(".viewer-shell")
        .dispatchEvent(new DragEvent("dragleave", { bubbles: true })),
    );
    await page.click(".primary-button");
    await waitForStatus(page, THREE_MF_ERROR);
    const recovery = await page.evaluate(() => {
      const box = document.querySelector(".recovery-box");
      return {
        children: [...box.children].map((child) =>
          [
            child.tagName,
            ...[...child.classList].filter((name) => !name.startsWith("svelte-")),
          ].join("."),
        ),
        button: [...box.querySelector("button").children].map((child) =>
          child.tagName.toLowerCase(),
        ),
        type: box.querySelector("button").type,
        next: box.nextElementSibling.classList[0],
      };
    });
    expect(recovery).toEqual({
      children: ["P", "BUTTON.secondary-button"],
      button: ["svg", "span"],
      type: "button",
      next: "status-line",
    });
  });
});

describe("icons", () => {
  it("are Lucide line icons at their sizes in every place", async () => {
    await open({ open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)) });
    await page.click(".primary-button");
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

  it("the empty-state icon is file-up at 36", async () => {
    await open();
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

describe("palette and type", () => {
  it("sets the page-wide rules", async () => {
    await open();
    const page_ = await page.evaluate(() => {
      const read = (element, props) => {
        const style = getComputedStyle(element);
        return props.map((prop) => style.getPropertyValue(prop));
      };
      return {
        root: read(document.documentElement, [
          "font-family",
          "color",
          "font-synthesis",
          "text-rendering",
          "-webkit-font-smoothing",
          "overflow",
          "margin",
          "height",
        ]),
        body: read(document.body, ["overflow", "margin", "box-sizing"]),
        app: read(document.getElementById("app"), ["overflow", "width", "height"]),
        shell: read(document.querySelector(".app-shell"), ["background-image", "background-color"]),
        button: read(document.querySelector(".primary-button"), ["font-family"]),
        heights: [innerHeight, document.querySelector(".app-shell").getBoundingClientRect().height],
      };
    });
    expect(page_.root).toEqual([
      'Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
      "rgb(232, 237, 242)",
      "none",
      "optimizelegibility",
      "antialiased",
      "hidden",
      "0px",
      "800px",
    ]);
    expect(page_.body).toEqual(["hidden", "0px", "border-box"]);
    expect(page_.app).toEqual(["hidden", "1200px", "800px"]);
    expect(page_.shell).toEqual([
      "linear-gradient(rgba(255, 255, 255, 0.035), rgba(0, 0, 0, 0) 32%)",
      "rgb(16, 17, 20)",
    ]);
    expect(page_.button[0]).toBe(page_.root[0]);
    expect(page_.heights).toEqual([800, 800]);
  });

  it("styles the screen's elements", async () => {
    await open();
    const table = [
      [".viewer-shell", { display: "grid", color: "rgb(232, 237, 242)", "min-width": "0px" }],
      [
        ".topbar",
        {
          display: "flex",
          "justify-content": "space-between",
          "align-items": "center",
          gap: "16px",
          "min-height": "68px",
          padding: "12px 16px",
          "border-bottom": "1px solid rgb(35, 40, 48)",
          "background-color": "rgba(16, 17, 20, 0.92)",
        },
      ],
      [".brand", { display: "flex", gap: "12px", "min-width": "0px" }],
      [
        ".brand-logo",
        {
          width: "42px",
          height: "42px",
          "flex-grow": "0",
          "flex-shrink": "0",
          "object-fit": "contain",
        },
      ],
      [
        "h1",
        { margin: "0px", "font-size": "15px", "font-weight": "720", "line-height": "18.75px" },
      ],
      [
        ".brand p",
        {
          margin: "0px",
          "max-width": "720px",
          "white-space": "nowrap",
          "text-overflow": "ellipsis",
          overflow: "hidden",
          color: "rgb(157, 167, 180)",
          "font-size": "12px",
          "line-height": "16.2px",
        },
      ],
      [".topbar-actions", { display: "flex", gap: "10px", "flex-grow": "0", "flex-shrink": "0" }],
      [
        ".primary-button",
        {
          // an inline-flex item of the actions row is blockified to flex
          display: "flex",
          gap: "8px",
          border: "1px solid rgb(52, 65, 81)",
          "border-radius": "8px",
          color: "rgb(237, 245, 247)",
          "background-color": "rgb(27, 35, 44)",
          cursor: "pointer",
          "min-width": "96px",
          height: "40px",
          padding: "0px 14px",
          "flex-shrink": "0",
        },
      ],
      [
        ".topbar .secondary-button",
        {
          "min-height": "36px",
          padding: "0px 12px",
          "font-size": "12px",
          "background-color": "rgb(27, 35, 44)",
        },
      ],
      [
        ".workspace",
        { display: "grid", "grid-template-columns": "920px 280px", "min-height": "0px" },
      ],
      [
        ".viewport-wrap",
        { position: "relative", "background-color": "rgb(16, 17, 20)", "min-width": "0px" },
      ],
      [
        ".empty-state",
        {
          position: "absolute",
          "z-index": "2",
          width: "360px",
          "min-height": "116px",
          padding: "20px",
          color: "rgb(200, 210, 220)",
          "background-color": "rgba(22, 25, 30, 0.84)",
          border: "1px solid rgb(52, 65, 81)",
        },
      ],
      [
        ".stats-panel",
        {
          display: "flex",
          "flex-direction": "column",
          gap: "18px",
          padding: "16px",
          "border-left": "1px solid rgb(35, 40, 48)",
          "background-color": "rgb(21, 24, 29)",
          width: "280px",
        },
      ],
      [
        ".stats-panel > .panel-heading",
        {
          display: "flex",
          gap: "8px",
          color: "rgb(200, 210, 220)",
          "font-size": "13px",
          "font-weight": "700",
        },
      ],
      [".panel-empty", { margin: "0px", color: "rgb(140, 151, 165)", "font-size": "13px" }],
      [
        ".status-line",
        {
          display: "flex",
          gap: "8px",
          color: "rgb(140, 151, 165)",
          "font-size": "13px",
          "font-weight": "600",
          "min-width": "0px",
        },
      ],
      [".status-line > span:last-child", { "overflow-wrap": "anywhere" }],
    ];
    for (const [selector, expected] of table) {
      expect(await styles(selector, Object.keys(expected)), selector).toEqual(expected);
    }
  });

  it("styles the stats, the model list and the recovery box", async () => {
    await showFile("assembly.3mf", assembly, "Ready · 3 models");
    const read = (selector, props) => styles(selector, props);
    expect(await read(".stats-panel dl", ["display", "gap", "margin"])).toEqual({
      display: "grid",
      gap: "12px",
      margin: "0px",
    });
    expect(
      await read(".stats-panel dl > div", ["display", "gap", "padding-bottom", "border-bottom"]),
    ).toEqual({
      display: "grid",
      gap: "4px",
      "padding-bottom": "12px",
      "border-bottom": "1px solid rgb(37, 43, 52)",
    });
    expect(await read("dt", ["color", "font-size", "text-transform"])).toEqual({
      color: "rgb(140, 151, 165)",
      "font-size": "11px",
      "text-transform": "uppercase",
    });
    expect(
      await read("dd", ["margin", "overflow-wrap", "color", "font-size", "font-weight"]),
    ).toEqual({
      margin: "0px",
      "overflow-wrap": "anywhere",
      color: "rgb(241, 245, 248)",
      "font-size": "14px",
      "font-weight": "650",
    });
    expect(await read(".model-list", ["display", "flex-direction", "gap", "max-height"])).toEqual({
      display: "flex",
      "flex-direction": "column",
      gap: "8px",
      "max-height": "42%",
    });
    expect(await read(".model-list .panel-heading", ["justify-content"])).toEqual({
      "justify-content": "space-between",
    });
    expect(
      await read(".model-list ul", [
        "display",
        "gap",
        "margin",
        "padding",
        "list-style-type",
        "overflow-y",
      ]),
    ).toEqual({
      display: "flex",
      gap: "4px",
      margin: "0px",
      padding: "0px",
      "list-style-type": "none",
      "overflow-y": "auto",
    });
    expect(
      await read(".count", ["border-radius", "padding", "color", "background-color", "font-size"]),
    ).toEqual({
      "border-radius": "999px",
      padding: "1px 8px",
      color: "rgb(157, 167, 180)",
      "background-color": "rgb(27, 32, 39)",
      "font-size": "11px",
    });
    const entry = [
      "border",
      "color",
      "background-color",
      "padding",
      "border-radius",
      "font-size",
      "text-align",
      "cursor",
      "justify-content",
    ];
    expect(await read(".model-list button.active", entry)).toEqual({
      border: "1px solid rgb(90, 168, 178)",
      color: "rgb(234, 246, 248)",
      "background-color": "rgb(30, 44, 51)",
      padding: "7px 10px",
      "border-radius": "7px",
      "font-size": "12px",
      "text-align": "left",
      cursor: "pointer",
      "justify-content": "space-between",
    });
    expect(
      await read(".model-list li:nth-child(2) button", ["border", "color", "background-color"]),
    ).toEqual({
      border: "1px solid rgba(0, 0, 0, 0)",
      color: "rgb(200, 210, 220)",
      "background-color": "rgb(27, 32, 39)",
    });
    await page.hover(".model-list li:nth-child(2) button");
    expect(
      await read(".model-list li:nth-child(2) button", ["border-color", "background-color"]),
    ).toEqual({
      "border-color": "rgb(52, 65, 81)",
      "background-color": "rgb(34, 42, 51)",
    });
    await page.hover(".model-list button.active");
    expect(await read(".model-list button.active", ["border-color", "background-color"])).toEqual({
      "border-color": "rgb(90, 168, 178)",
      "background-color": "rgb(30, 44, 51)",
    });
    expect(await read(".model-verts", ["color", "font-size", "flex-shrink", "flex-grow"])).toEqual({
      color: "rgb(140, 151, 165)",
      "font-size": "11px",
      "flex-shrink": "0",
      "flex-grow": "0",
    });
    await page.hover(".primary-button");
    expect(await read(".primary-button", ["border-color", "background-color"])).toEqual({
      "border-color": "rgb(90, 168, 178)",
      "background-color": "rgb(35, 49, 59)",
    });
  });

  it("styles the recovery box", async () => {
    await open({ open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)) });
    await page.click(".primary-button");
    await waitForStatus(page, THREE_MF_ERROR);
    expect(
      await styles(".recovery-box", [
        "display",
        "gap",
        "padding",
        "border",
        "border-radius",
        "background-color",
      ]),
    ).toEqual({
      display: "grid",
      gap: "10px",
      padding: "12px",
      border: "1px solid rgb(52, 65, 81)",
      "border-radius": "8px",
      "background-color": "rgb(27, 32, 39)",
    });
    expect(
      await styles(".recovery-box p", ["margin", "color", "font-size", "line-height"]),
    ).toEqual({
      margin: "0px",
      color: "rgb(182, 193, 205)",
      "font-size": "12px",
      "line-height": "17.4px",
    });
  });

  it("dims the Open button and turns the indicator every 0.9 s while loading", async () => {
    await open({ open_model_file: hold() });
    expect(await styles(".status-line > span:first-child", ["animation-name"])).toEqual({
      "animation-name": "none",
    });
    await page.click(".primary-button");
    await expect.poll(() => host.held()).toEqual(["open_model_file"]);
    expect(await styles(".primary-button", ["opacity", "cursor"])).toEqual({
      opacity: "0.68",
      cursor: "wait",
    });
    const spin = await styles(".status-line > span.spin", [
      "animation-name",
      "animation-duration",
      "animation-timing-function",
      "animation-iteration-count",
    ]);
    expect(spin["animation-name"]).not.toBe("none");
    expect([
      spin["animation-duration"],
      spin["animation-timing-function"],
      spin["animation-iteration-count"],
    ]).toEqual(["0.9s", "linear", "infinite"]);
    const turns = await page.evaluate(() => {
      const [animation] = document.querySelector(".status-line > span.spin").getAnimations();
      const frames = animation.effect.getKeyframes().map((frame) => frame.transform);
      return { frames, duration: animation.effect.getTiming().duration };
    });
    expect(turns).toEqual({ frames: ["rotate(0deg)", "rotate(360deg)"], duration: 900 });
  });

  it("draws the drop overlay 18px inside the viewport, with a dashed border, over the canvas", async () => {
    await open();
    await page.evaluate(() =>
      document
        .querySelector(".viewport")
        .dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true })),
    );
    const box = await boxes([".viewport-wrap", ".drop-overlay"]);
    const wrap = box[".viewport-wrap"];
    const overlay = box[".drop-overlay"];
    expect([
      overlay.left - wrap.left,
      overlay.top - wrap.top,
      wrap.right - overlay.right,
      wrap.bottom - overlay.bottom,
    ]).toEqual([18, 18, 18, 18]);
    expect(
      await styles(".drop-overlay", [
        "border",
        "border-radius",
        "color",
        "background-color",
        "font-weight",
        "z-index",
        "display",
        "gap",
      ]),
    ).toEqual({
      border: "1px dashed rgb(139, 211, 221)",
      "border-radius": "8px",
      color: "rgb(217, 251, 255)",
      "background-color": "rgba(18, 29, 35, 0.74)",
      "font-weight": "700",
      "z-index": "2",
      display: "grid",
      gap: "10px",
    });
  });
});

describe("layout cases", () => {
  it.each([
    [1200, 800],
    [900, 620],
    [600, 500],
  ])(
    "a long file name is cut with an ellipsis and the buttons stay in the bar at %ix%i",
    async (width, height) => {
      const name = `${"very-long-model-name-".repeat(16)}final.stl`;
      await showFile(name, cube, "Ready", { viewport: { width, height } });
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

  it("long model names are cut while their counts stay whole", async () => {
    const longName = (i) =>
      `Bracket with a very long descriptive name number ${i + 1} for the assembly line`;
    await showFile("long.3mf", models(3, longName), "Ready · 3 models");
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
    expect(rows).toEqual(
      Array(3).fill({
        nameCut: true,
        ellipsis: "ellipsis",
        vertsWhole: true,
        vertsInside: true,
        buttonWidth: 247,
      }),
    );
  });

  it.each([
    [1200, 800],
    [1920, 1200],
    [900, 620],
  ])(
    "twenty models scroll inside 42%% of the panel at %ix%i and the rest stays visible",
    async (width, height) => {
      await showFile("twenty.3mf", models(20), "Ready · 20 models", {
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
      expect(measure.entries).toBe(20);
      expect(measure.visible).toEqual([true, true, true]);
    },
  );

  it("a very long error wraps inside the 280px panel", async () => {
    const message = `The file could not be read: ${"/very/deep/folder".repeat(30)}/model.stl is missing`;
    await open({ open_model_file: fail(message) });
    await page.click(".primary-button");
    await waitForStatus(page, message);
    const box = await boxes([".stats-panel", ".status-line", ".status-line > span:last-child"]);
    expect(box[".stats-panel"].width).toBe(280);
    expect(box[".status-line"].right).toBeLessThanOrEqual(box[".stats-panel"].right - 16);
    expect(box[".status-line > span:last-child"].right).toBeLessThanOrEqual(
      box[".stats-panel"].right - 16,
    );
    expect(box[".status-line > span:last-child"].height).toBeGreaterThan(100);
  });

  it("the document never scrolls at any window size from 320x300 to 1920x1200", async () => {
    await showFile("twenty.3mf", models(20), "Ready · 20 models");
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
        };
      });
      const size = `${width}x${height}`;
      expect(measure.overflow, size).toEqual(["hidden", "hidden"]);
      expect(measure.scroll, size).toEqual([width, height]);
      expect(measure.shell, size).toEqual([width, height]);
      expect(measure.aboutRight, size).toBeLessThanOrEqual(width);
    }
  });

  it("switches to the narrow layout at 760px and below", async () => {
    await showFile("cube.stl", cube, "Ready");
    for (const [width, narrow] of [
      [760, true],
      [761, false],
      [480, true],
      [1200, false],
    ]) {
      await page.setViewportSize({ width, height: 600 });
      const box = await boxes([".viewport-wrap", ".stats-panel", ".workspace"]);
      const panel = await styles(".stats-panel", [
        "border-left-width",
        "border-top",
        "border-left",
      ]);
      const status = await styles(".status-line", ["margin-top"]);
      const at = `${width}px`;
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

  it.each([
    [1200, 800, 360],
    [360, 500, 324],
  ])(
    "the empty-state button is centred in the viewport at %ix%i and %ipx wide",
    async (width, height, expected) => {
      await open({}, { viewport: { width, height } });
      const box = await boxes([".viewport-wrap", ".empty-state"]);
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

describe("screenshots", () => {
  it("saves the empty, showing, failed, about, dragging and narrow screens", async () => {
    await open();
    await page.screenshot({ path: join(SCREENS, "empty.png") });
    await page.close();

    await showFile("assembly.3mf", assembly, "Ready · 3 models");
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SCREENS, "showing.png") });
    await page.evaluate(() =>
      document
        .querySelector(".viewport")
        .dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true })),
    );
    await page.screenshot({ path: join(SCREENS, "dragging.png") });
    await page.close();

    await open({ open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)) });
    await page.click(".primary-button");
    await waitForStatus(page, THREE_MF_ERROR);
    await page.screenshot({ path: join(SCREENS, "failed.png") });
    await page.click(".topbar .secondary-button");
    await page.screenshot({ path: join(SCREENS, "about.png") });
    await page.close();

    await showFile("assembly.3mf", assembly, "Ready · 3 models", {
      viewport: { width: 700, height: 760 },
    });
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SCREENS, "narrow.png") });
    const screen = await readScreen(page);
    expect(screen.status).toBe("Ready · 3 models");
  });
});
