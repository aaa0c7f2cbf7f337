// The page's palette and type in Chromium: the page-wide rules and the styles of the screen's
// elements.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { styles } from "../screen-page.js";

let page;
const open = async (openScreen, rules, options) => ({ page } = await openScreen(rules, options));

describe("palette and type", () => {
  it("sets the page-wide rules", async ({ openScreen }) => {
    await open(openScreen);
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

  it("styles the screen's elements", async ({ openScreen }) => {
    await open(openScreen);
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
      expect(await styles(page, selector, Object.keys(expected)), selector).toEqual(expected);
    }
  });
});
