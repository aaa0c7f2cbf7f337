// The About dialog in Chromium: its contents, how it closes, what stays inside it, the tab order
// and the links that the host opens.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { fail, ok } from "./fake-host.js";
import { openScreen, readScreen, startScreenSuite, waitForStatus } from "./screen-page.js";
import { BRIGHTFOLD_URL, KELVANE_LIBRARY_URL, VORN_SOLUTIONS_URL } from "../../links.js";
import { projectVersion } from "../../../scripts/project-version.mjs";

let suite;
let page;
let host;

beforeAll(async () => {
  suite = await startScreenSuite();
});

afterAll(async () => {
  await suite?.close();
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

async function openAbout(rules = {}, options = {}) {
  ({ page, host } = await openScreen(suite, rules, options));
  await page.click(".topbar .secondary-button");
  await page.waitForSelector(".modal-backdrop");
}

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
  it("names the product, its version and its notices with this year", async () => {
    await openAbout();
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
          "three.js (MIT), Svelte (MIT), fflate (MIT) and Lucide icons (ISC).",
        "This program is provided as is, without warranty of any kind, express or implied.",
      ],
      bold: ["Vorn Solutions", "without warranty"],
      isLastChild: true,
    });
  });

  it("reads the year from the clock each time it opens", async () => {
    ({ page, host } = await openScreen(suite, {}, { initScripts: [settableClock] }));
    await page.evaluate(() => window.__setNow(new Date(2031, 11, 31, 23, 59).getTime()));
    await page.click(".topbar .secondary-button");
    expect((await readDialog()).legal[0]).toBe("Copyright © 2031 Vorn Solutions.");
    await page.click(".icon-button");
    await page.evaluate(() => window.__setNow(new Date(2032, 0, 1, 0, 1).getTime()));
    await page.click(".topbar .secondary-button");
    expect((await readDialog()).legal[0]).toBe("Copyright © 2032 Vorn Solutions.");
  });

  it("does not move the focus when it opens", async () => {
    await openAbout();
    expect(await page.evaluate(() => document.activeElement.textContent.trim())).toBe("About");
  });
});

describe("closing", () => {
  it("closes with the close button", async () => {
    await openAbout();
    await page.click(".icon-button");
    expect(await isOpen()).toBe(false);
  });

  it("closes with a click on the dark area and stays open for clicks inside the box", async () => {
    await openAbout();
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

  it.each([
    ["Escape", false],
    ["Enter", false],
    [" ", true],
    ["a", true],
  ])("key %j on the focused backdrop, stays open: %s", async (key, staysOpen) => {
    await openAbout();
    await page.focus(".modal-backdrop");
    await page.keyboard.press(key === " " ? "Space" : key);
    expect(await isOpen()).toBe(staysOpen);
  });

  it("Escape on the close button or a link row does not close it; Enter on the close button does", async () => {
    await openAbout({ open_url: ok(null) });
    await page.focus(".icon-button");
    await page.keyboard.press("Escape");
    expect(await isOpen()).toBe(true);
    await page.focus(".link-row");
    await page.keyboard.press("Escape");
    expect(await isOpen()).toBe(true);
    await page.focus(".icon-button");
    await page.keyboard.press("Enter");
    expect(await isOpen()).toBe(false);
  });

  it("opens anew after closing", async () => {
    await openAbout();
    await page.click(".icon-button");
    await page.click(".topbar .secondary-button");
    expect(await isOpen()).toBe(true);
  });
});

describe("tab order", () => {
  it("puts the backdrop after the screen's buttons, then the close button and the links", async () => {
    await openAbout();
    await page.focus(".primary-button");
    const order = ["Open"];
    for (let i = 0; i < 7; i++) {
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
      "Open or drop STL, OBJ, 3MF, PLY, GLTF, or GLB",
      "Close about dialog",
      "Close",
      "Kelvane Library",
      "Brightfold",
      "Vorn Solutions",
    ]);
  });
});

describe("links", () => {
  it.each([
    [1, KELVANE_LIBRARY_URL],
    [2, BRIGHTFOLD_URL],
    [3, VORN_SOLUTIONS_URL],
  ])("row %i asks the host to open %s and the dialog stays", async (row, url) => {
    await openAbout({ open_url: ok(null) });
    const before = await readScreen(page);
    await page.click(`.link-row:nth-child(${row})`);
    await expect
      .poll(() => host.calls().then((calls) => calls.at(-1)))
      .toEqual({
        cmd: "open_url",
        args: { url },
      });
    expect(await readScreen(page)).toEqual(before);
  });

  it("are the three https addresses", () => {
    expect([KELVANE_LIBRARY_URL, BRIGHTFOLD_URL, VORN_SOLUTIONS_URL]).toEqual([
      "https://brightfold.com/kelvane-library",
      "https://brightfold.com",
      "https://vornsolutions.com",
    ]);
  });

  it("Enter on a focused row opens its link and leaves the dialog open", async () => {
    await openAbout({ open_url: ok(null) });
    await page.focus(".link-row:nth-child(3)");
    await page.keyboard.press("Enter");
    await expect
      .poll(() => host.calls().then((calls) => calls.at(-1)))
      .toEqual({
        cmd: "open_url",
        args: { url: VORN_SOLUTIONS_URL },
      });
    expect(await isOpen()).toBe(true);
  });

  it("a host failure shows in the status line behind the open dialog", async () => {
    await openAbout({ open_url: fail("No browser could be started for this link.") });
    await page.click(".link-row:nth-child(2)");
    await waitForStatus(page, "No browser could be started for this link.");
    expect(await isOpen()).toBe(true);
    expect(await page.evaluate(() => document.querySelector(".modal").textContent)).not.toContain(
      "No browser",
    );
  });
});

describe("look", () => {
  it("covers the window above everything and centres the box", async () => {
    await openAbout();
    const look = await page.evaluate(() => {
      const backdrop = document.querySelector(".modal-backdrop");
      const modal = document.querySelector(".modal");
      const b = getComputedStyle(backdrop);
      const m = getComputedStyle(modal);
      const box = modal.getBoundingClientRect();
      return {
        backdrop: [b.position, b.zIndex, b.backgroundColor, b.padding, b.top, b.left],
        modal: [
          m.width,
          m.padding,
          m.borderRadius,
          m.border,
          m.backgroundColor,
          m.color,
          m.boxShadow,
        ],
        centre: [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)],
        overlay: getComputedStyle(document.querySelector(".drop-overlay") ?? document.body).zIndex,
      };
    });
    expect(look.backdrop).toEqual(["fixed", "20", "rgba(6, 8, 11, 0.66)", "20px", "0px", "0px"]);
    expect(look.modal).toEqual([
      "440px",
      "20px",
      "12px",
      "1px solid rgb(43, 51, 61)",
      "rgb(21, 24, 29)",
      "rgb(232, 237, 242)",
      "rgba(0, 0, 0, 0.5) 0px 20px 60px 0px",
    ]);
    expect(look.centre).toEqual([600, 400]);
  });

  it.each([
    [1200, 800],
    [900, 360],
    [360, 300],
  ])(
    "at %ix%i the box fits the window less 40px and scrolls when it must",
    async (width, height) => {
      await openAbout({}, { viewport: { width, height } });
      const box = await page.evaluate(() => {
        const modal = document.querySelector(".modal");
        const rect = modal.getBoundingClientRect();
        return {
          height: rect.height,
          width: rect.width,
          scrolls: modal.scrollHeight > modal.clientHeight,
          overflow: getComputedStyle(modal).overflowY,
          documentScrolls: document.documentElement.scrollHeight > innerHeight,
        };
      });
      expect(box.height).toBeLessThanOrEqual(height - 40);
      expect(box.width).toBeLessThanOrEqual(Math.min(440, width - 40));
      expect(box.overflow).toBe("auto");
      expect(box.scrolls).toBe(height < 500);
      expect(box.documentScrolls).toBe(false);
    },
  );
});
