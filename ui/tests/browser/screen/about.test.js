// The About dialog in Chromium: its contents, how it closes, what stays inside it and the tab
// order.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { ok } from "../fake-host.js";
import { clickButton, openAboutDialog } from "../screen-page.js";
import { projectVersion } from "../../../../scripts/project-version.mjs";

let page;
const openAbout = async (...args) => ({ page } = await openAboutDialog(...args));

// Lets the test set what the page's clock reads ("now"), leaving dates built from values alone.
function settableClock() {
  const RealDate = Date;
  let now = null;
  window.__setNow = (time) => {
    now = time;
  };
  window.Date = class extends RealDate {
    constructor(...args) {
      super(...(args.length > 0 || now === null ? args : [now]));
    }
    static now() {
      return now ?? RealDate.now();
    }
  };
}

const isOpen = () => page.evaluate(() => Boolean(document.querySelector(".modal-backdrop")));

function readDialog() {
  return page.evaluate(() => {
    const backdrop = document.querySelector(".modal-backdrop");
    const modal = backdrop.querySelector(".modal");
    const attributes = (element, names) =>
      Object.fromEntries(names.map((name) => [name, element.getAttribute(name)]));
    return {
      backdrop: attributes(backdrop, ["role", "tabindex", "aria-label"]),
      modal: attributes(modal, ["role", "aria-modal", "aria-labelledby"]),
      title: document.getElementById("about-title").textContent,
      titleTag: document.getElementById("about-title").tagName,
      version: modal.querySelector(".modal-brand p").textContent,
      logo: attributes(modal.querySelector(".modal-brand img.brand-logo"), ["alt"]),
      close: attributes(modal.querySelector(".modal-head .icon-button"), ["type", "aria-label"]),
      text: modal.querySelector(".modal-text").textContent.trim(),
      links: [...modal.querySelectorAll(".modal-links .link-row")].map((row) => ({
        type: row.getAttribute("type"),
        label: row.querySelector("span").textContent,
        icon: row.querySelector("svg").getAttribute("class"),
      })),
      legal: [...modal.querySelectorAll(".modal-legal p")].map((p) =>
        p.textContent.replace(/\s+/g, " ").trim(),
      ),
      bold: [...modal.querySelectorAll(".modal-legal strong")].map((b) => b.textContent),
      isLastChild: document.querySelector(".viewer-shell").lastElementChild === backdrop,
    };
  });
}

describe("contents", () => {
  it("names the product, its version and its notices with this year", async ({ openScreen }) => {
    await openAbout(openScreen);
    const year = await page.evaluate(() => new Date().getFullYear());
    expect(await readDialog()).toEqual({
      backdrop: { role: "button", tabindex: "0", "aria-label": "Close about dialog" },
      modal: { role: "dialog", "aria-modal": "true", "aria-labelledby": "about-title" },
      title: "VORN 3D Viewer",
      titleTag: "H2",
      version: `Version ${projectVersion()}`,
      logo: { alt: "" },
      close: { type: "button", "aria-label": "Close" },
      text: "A lightweight desktop viewer for local 3D files, part of the Kelvane Library.",
      links: ["Kelvane Library", "Brightfold", "Vorn Solutions"].map((label) => ({
        type: "button",
        label,
        icon: "lucide-icon lucide lucide-external-link",
      })),
      legal: [
        `Copyright © ${year} Vorn Solutions.`,
        "VORN 3D Viewer is released under the MIT License. It includes open-source software: " +
          "three.js (MIT), Svelte (MIT), fflate (MIT), Chevrotain (Apache 2.0), Lucide icons (ISC), " +
          "and the Draco (Apache 2.0), Basis Universal (Apache 2.0) and meshoptimizer (MIT) decoders. It reads " +
          "Rhino 3DM files with rhino3dm (MIT), and CAD files with OpenCASCADE through occt-import-js (LGPL-2.1), installed beside the " +
          "program as files of their own with their licence, which may be replaced.",
        "This program is provided as is, without warranty of any kind, express or implied.",
      ],
      bold: ["Vorn Solutions", "without warranty"],
      isLastChild: true,
    });
  });

  it("reads the year from the clock each time it opens", async ({ openScreen }) => {
    ({ page } = await openScreen({}, { initScripts: [settableClock] }));
    await page.evaluate(() => window.__setNow(new Date(2031, 11, 31, 23, 59).getTime()));
    await clickButton(page, "About");
    expect((await readDialog()).legal[0]).toBe("Copyright © 2031 Vorn Solutions.");
    await page.click(".icon-button");
    await page.evaluate(() => window.__setNow(new Date(2032, 0, 1, 0, 1).getTime()));
    await clickButton(page, "About");
    expect((await readDialog()).legal[0]).toBe("Copyright © 2032 Vorn Solutions.");
  });

  it("takes the focus when it opens, so Escape closes it at once", async ({ openScreen }) => {
    await openAbout(openScreen);
    expect(await page.evaluate(() => document.activeElement.getAttribute("role"))).toBe("dialog");
    await page.keyboard.press("Escape");
    expect(await isOpen()).toBe(false);
  });
});

describe("closing", () => {
  it("closes with the close button", async ({ openScreen }) => {
    await openAbout(openScreen);
    await page.click(".icon-button");
    expect(await isOpen()).toBe(false);
  });

  it("closes with a click on the dark area and stays open for clicks inside the box", async ({
    openScreen,
  }) => {
    await openAbout(openScreen);
    for (const selector of [
      ".modal-text",
      ".modal-legal p:last-child",
      ".modal-legal strong",
      ".modal-head h2",
      ".modal",
    ]) {
      await page.click(selector, { position: selector === ".modal" ? { x: 4, y: 4 } : undefined });
      expect(await isOpen(), selector).toBe(true);
    }
    await page.mouse.click(5, 5);
    expect(await isOpen()).toBe(false);
  });

  it.for([
    ["Escape", false],
    ["Enter", false],
    [" ", true],
    ["a", true],
  ])("key %j on the focused backdrop, stays open: %s", async ([key, staysOpen], { openScreen }) => {
    await openAbout(openScreen);
    await page.focus(".modal-backdrop");
    await page.keyboard.press(key === " " ? "Space" : key);
    expect(await isOpen()).toBe(staysOpen);
  });

  it.for([".icon-button", ".link-row"])(
    "Escape on %s closes it",
    async (selector, { openScreen }) => {
      await openAbout(openScreen, { open_url: ok(null) });
      await page.focus(selector);
      await page.keyboard.press("Escape");
      expect(await isOpen()).toBe(false);
    },
  );

  it("Enter on the close button closes it", async ({ openScreen }) => {
    await openAbout(openScreen);
    await page.focus(".icon-button");
    await page.keyboard.press("Enter");
    expect(await isOpen()).toBe(false);
  });

  it("opens anew after closing", async ({ openScreen }) => {
    await openAbout(openScreen);
    await page.click(".icon-button");
    await clickButton(page, "About");
    expect(await isOpen()).toBe(true);
  });
});

describe("tab order", () => {
  it("puts the backdrop after the screen's buttons, then the close button and the links", async ({
    openScreen,
  }) => {
    await openAbout(openScreen);
    await page.focus(".primary-button");
    // The view's tool strip sits among the screen's buttons, after the empty-state button.
    const strip = await page.evaluate(() =>
      [...document.querySelectorAll('[role="toolbar"] button')].map((button) =>
        button.getAttribute("aria-label"),
      ),
    );
    expect(strip.length).toBeGreaterThan(0);
    const order = ["Open"];
    for (let i = 0; i < 7 + strip.length; i++) {
      await page.keyboard.press("Tab");
      order.push(
        await page.evaluate(() => {
          const element = document.activeElement;
          return element.getAttribute("aria-label") ?? element.textContent.trim();
        }),
      );
    }
    expect(order).toEqual([
      "Open",
      "About",
      "Open or drop STL, OBJ, 3MF, PLY, GLTF, GLB, AMF, OFF, 3DS, DAE, FBX, WRL, VRML, 3DM, STEP, STP, IGES, IGS, or BREP",
      ...strip,
      "Close about dialog",
      "Close",
      "Kelvane Library",
      "Brightfold",
      "Vorn Solutions",
    ]);
  });
});
