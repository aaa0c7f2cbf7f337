// The look of the stats panel, the model list, the recovery box, the loading state and the drop
// overlay in Chromium.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { hold, modelFile, ok } from "../fake-host.js";
import { THREE_MF_ERROR, assembly, brokenBytes } from "../screen-cases.js";
import { boxes, clickButton, showScreenFile, styles, waitForStatus } from "../screen-page.js";

let page;
let host;
const open = async (openScreen, rules, options) =>
  ({ page, host } = await openScreen(rules, options));
const showFile = async (openScreen, ...file) =>
  ({ page, host } = await showScreenFile(openScreen, ...file));

describe("palette and type", () => {
  it("styles the stats, the model list and the recovery box", async ({ openScreen }) => {
    await showFile(openScreen, "assembly.3mf", assembly, "Ready · 3 models");
    const read = (selector, props) => styles(page, selector, props);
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

  it("styles the recovery box", async ({ openScreen }) => {
    await open(openScreen, {
      open_model_file: ok(modelFile("broken.3mf", "/m/broken.3mf", brokenBytes)),
    });
    await clickButton(page, "Open");
    await waitForStatus(page, THREE_MF_ERROR);
    expect(
      await styles(page, ".recovery-box", [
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
      await styles(page, ".recovery-box p", ["margin", "color", "font-size", "line-height"]),
    ).toEqual({
      margin: "0px",
      color: "rgb(182, 193, 205)",
      "font-size": "12px",
      "line-height": "17.4px",
    });
  });

  it("dims the Open button and turns the indicator every 0.9 s while loading", async ({
    openScreen,
  }) => {
    await open(openScreen, { open_model_file: hold() });
    expect(await styles(page, ".status-line > span:first-child", ["animation-name"])).toEqual({
      "animation-name": "none",
    });
    await clickButton(page, "Open");
    await expect.poll(() => host.held()).toEqual(["open_model_file"]);
    expect(await styles(page, ".primary-button", ["opacity", "cursor"])).toEqual({
      opacity: "0.68",
      cursor: "wait",
    });
    const spin = await styles(page, ".status-line > span.spin", [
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

  it("draws the drop overlay 18px inside the viewport, with a dashed border, over the canvas", async ({
    openScreen,
  }) => {
    await open(openScreen);
    await page.evaluate(() =>
      document
        .querySelector(".viewport")
        .dispatchEvent(new DragEvent("dragenter", { bubbles: true, cancelable: true })),
    );
    const box = await boxes(page, [".viewport-wrap", ".drop-overlay"]);
    const wrap = box[".viewport-wrap"];
    const overlay = box[".drop-overlay"];
    expect([
      overlay.left - wrap.left,
      overlay.top - wrap.top,
      wrap.right - overlay.right,
      wrap.bottom - overlay.bottom,
    ]).toEqual([18, 18, 18, 18]);
    expect(
      await styles(page, ".drop-overlay", [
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
