// The page's structure in Chromium: the entry document and the element tree.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { hold, modelFile, ok } from "../fake-host.js";
import { THREE_MF_ERROR, assembly, brokenBytes, cube } from "../screen-cases.js";
import { clickButton, showScreenFile, waitForStatus } from "../screen-page.js";
import { TOOL_LABELS } from "../../../texts.js";

let page;
const open = async (openScreen, rules, options) => ({ page } = await openScreen(rules, options));
const showFile = async (openScreen, ...file) =>
  ({ page } = await showScreenFile(openScreen, ...file));

describe("entry document", () => {
  it("holds, in order, charset, viewport, icon, title, script, three.js preload, stylesheet and engine preload", async ({
    builtUi,
  }) => {
    const html = await readFile(join(builtUi.dist, "index.html"), "utf8");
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
      "link",
    ]);
    expect(tags[0][1]).toMatch(/^charset="UTF-8"/);
    expect(tags[1][1]).toMatch(/name="viewport" content="width=device-width, initial-scale=1.0"/);
    expect(tags[2][1]).toMatch(/rel="icon" href="\/favicon.ico"/);
    expect(head).toMatch(/<title>VORN 3D Viewer<\/title>/);
    // The 3D engine is no module of the entry: it and the three.js core are preloaded, fetched
    // and compiled beside the entry, and run only when the entry imports the engine.
    expect(tags[4][1]).toMatch(/^type="module" crossorigin src="\/assets\/index-[\w-]+\.js"$/);
    expect(tags[5][1]).toMatch(
      /^rel="modulepreload" crossorigin href="\/assets\/three-[\w-]+\.js"$/,
    );
    expect(tags[6][1]).toMatch(/^rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css"$/);
    expect(tags[7][1]).toMatch(
      /^rel="modulepreload" crossorigin href="\/assets\/engine-[\w-]+\.js"$/,
    );
    expect(html).toMatch(/^<!doctype html>\s*<html lang="en">/i);
    expect(html.match(/<body>([\s\S]*)<\/body>/)[1].trim()).toBe('<div id="app"></div>');
  });

  it("mounts only main.app-shell into the app element, with the screen inside", async ({
    openScreen,
  }) => {
    await open(openScreen);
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
  it("has the screen's elements with their classes, roles, labels and button types", async ({
    openScreen,
  }) => {
    await showFile(openScreen, "assembly.3mf", assembly, "Ready · 3 models");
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
    const wholeLi = entry("button.active.whole-build[type=button]");
    const toolButton = (label, content = ["svg"]) => ({
      [`button.tool-button[aria-label=${label}][type=button]`]: content,
    });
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
            {
              "div.viewport-wrap": [
                { "div.viewport": ["canvas"] },
                {
                  "div.tool-strip": [
                    {
                      "div.tool-row[role=toolbar][aria-label=View tools]": [
                        toolButton("Reset to the framed view"),
                        toolButton("Standard views"),
                        toolButton("Orthographic view (off: perspective)"),
                        toolButton(TOOL_LABELS.upAxis, ["svg", "span.badge"]),
                        toolButton("Display mode: shaded, edges, wireframe"),
                        toolButton("Section"),
                        toolButton("Measure"),
                        toolButton("Picture of the view"),
                        toolButton("Keyboard keys"),
                      ],
                    },
                  ],
                },
              ],
            },
            {
              "aside.stats-panel[aria-label=Model stats]": [
                {
                  "div.model-list[role=group][aria-label=Models in file]": [
                    { "div.panel-heading": ["span", "span.count"] },
                    { ul: [wholeLi, li, li, li] },
                  ],
                },
                { "div.panel-heading": ["svg", "span"] },
                { dl: [{ div: ["dt", "dd"] }, { div: ["dt", "dd"] }, { div: ["dt", "dd"] }] },
                { "dl.model-measures": [{ div: ["dt", "dd"] }, { div: ["dt", "dd"] }] },
                { "div.status-line[role=status]": [{ span: ["svg"] }, "span"] },
              ],
            },
          ],
        },
      ],
    });
  });

  it("shows a named progress bar after the status text while a long load runs, and no more after", async ({
    openScreen,
  }) => {
    let host;
    ({ page, host } = await openScreen({ get_launch_model: hold() }));
    // The host sends the first of the answer's four pieces; the rest is slow to come.
    await expect.poll(() => host.held()).toEqual(["get_launch_model"]);
    await page.evaluate(() => {
      const [call] = window.__fakeHost.state.held;
      window.__vornBridge.part(call.id, 0, "AAAA", 0, 4);
    });
    await page.waitForSelector('[role="progressbar"]');
    const statusLine = () =>
      page.evaluate(() => {
        const line = document.querySelector(".status-line");
        const bar = line.querySelector('[role="progressbar"]');
        return {
          children: [...line.children].map((child) =>
            [child.tagName.toLowerCase(), ...child.classList]
              .filter((name) => !name.startsWith("svelte-"))
              .join("."),
          ),
          bar: bar && {
            name: bar.getAttribute("aria-label"),
            range: ["aria-valuemin", "aria-valuenow", "aria-valuemax"].map((name) =>
              bar.getAttribute(name),
            ),
            fill: [...bar.children].map((child) => child.className.split(" ")[0]),
            height: bar.getBoundingClientRect().height,
          },
        };
      });
    expect(await statusLine()).toEqual({
      children: ["span", "span", "div.load-progress"],
      bar: {
        name: "Loading progress",
        range: ["0", "15", "100"],
        fill: ["load-progress-fill"],
        height: 3,
      },
    });
    // Found as a user of assistive technology finds it: by its role and name.
    expect(await page.getByRole("progressbar", { name: "Loading progress" }).count()).toBe(1);
    await host.release("get_launch_model", ok(modelFile("cube.stl", "/m/cube.stl", cube)));
    await waitForStatus(page, "Ready");
    expect(await statusLine()).toEqual({ children: ["span", "span"], bar: null });
  });

  it("shows the empty-state button, the overlay and the recovery box where they belong", async ({
    openScreen,
  }) => {
    await open(openScreen, {
      open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)),
    });
    const kinds = await page.evaluate(() => {
      const wrap = document.querySelector(".viewport-wrap");
      wrap.dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true }));
      return new Promise((done) =>
        requestAnimationFrame(() =>
          done([...wrap.children].map((child) => `${child.tagName}.${child.classList[0]}`)),
        ),
      );
    });
    expect(kinds).toEqual([
      "DIV.viewport",
      "DIV.drop-overlay",
      "BUTTON.empty-state",
      "DIV.tool-strip",
    ]);
    await page.evaluate(() =>
      document
        .querySelector(".viewport-wrap")
        .dispatchEvent(new DragEvent("dragleave", { bubbles: true })),
    );
    await clickButton(page, "Open");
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
