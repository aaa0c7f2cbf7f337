// The About dialog in Chromium: the links that the host opens, and its look.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { fail, ok } from "../fake-host.js";
import { openAboutDialog, readScreen, waitForStatus } from "../screen-page.js";
import { BRIGHTFOLD_URL, KELVANE_LIBRARY_URL, VORN_SOLUTIONS_URL } from "../../../links.js";

let page;
let host;
const openAbout = async (...args) => ({ page, host } = await openAboutDialog(...args));

const isOpen = () => page.evaluate(() => Boolean(document.querySelector(".modal-backdrop")));

describe("links", () => {
  it.for([
    [1, KELVANE_LIBRARY_URL],
    [2, BRIGHTFOLD_URL],
    [3, VORN_SOLUTIONS_URL],
  ])("row %i asks the host to open %s and the dialog stays", async ([row, url], { openScreen }) => {
    await openAbout(openScreen, { open_url: ok(null) });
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

  it("Enter on a focused row opens its link and leaves the dialog open", async ({ openScreen }) => {
    await openAbout(openScreen, { open_url: ok(null) });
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

  it("a host failure shows in the status line behind the open dialog", async ({ openScreen }) => {
    await openAbout(openScreen, { open_url: fail("No browser could be started for this link.") });
    await page.click(".link-row:nth-child(2)");
    await waitForStatus(page, "No browser could be started for this link.");
    expect(await isOpen()).toBe(true);
    expect(await page.evaluate(() => document.querySelector(".modal").textContent)).not.toContain(
      "No browser",
    );
  });
});

describe("look", () => {
  it("covers the window above everything and centres the box", async ({ openScreen }) => {
    await openAbout(openScreen);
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

  it.for([
    [1200, 800],
    [900, 360],
    [360, 300],
  ])(
    "at %ix%i the box fits the window less 40px and scrolls when it must",
    async ([width, height], { openScreen }) => {
      await openAbout(openScreen, {}, { viewport: { width, height } });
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
