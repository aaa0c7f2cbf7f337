// The view tools' strip on the built screen in Chromium: its buttons and key card, and the keys
// and where they are ignored.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { modelExtent } from "../picture-reading.js";
import { clickButton, showScreenFile } from "../screen-page.js";
import { difference, picture, press } from "../tool-pictures.js";
import { boxStl } from "../../../../testkit/models/models.js";
import { TOOL_LABELS } from "../../../texts.js";

const cube = boxStl([10, 10, 10]);

const STRIP_BUTTONS = [
  "Reset to the framed view",
  "Standard views",
  "Orthographic view (off: perspective)",
  TOOL_LABELS.upAxis,
  "Display mode: shaded, edges, wireframe",
  "Section",
  "Measure",
  "Picture of the view",
  "Keyboard keys",
];

describe("the strip and its keys", () => {
  it("shows its buttons by name, and ? lists every key on a card", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    const toolbar = page.getByRole("toolbar", { name: "View tools" });
    const names = await toolbar
      .getByRole("button")
      .evaluateAll((buttons) => buttons.map((b) => [b.getAttribute("aria-label"), b.title]));
    expect(names.map(([name]) => name)).toEqual(STRIP_BUTTONS);
    for (const [name, title] of names) expect(title.startsWith(name)).toBe(true);

    await press(page, "?");
    const card = page.getByRole("region", { name: "Keys" });
    await expect.poll(() => card.isVisible()).toBe(true);
    const lines = await card
      .locator("dl div")
      .evaluateAll((rows) =>
        rows.map((row) => [
          row.querySelector("dt").textContent,
          row.querySelector("dd").textContent,
        ]),
      );
    expect(lines).toEqual([
      ["Home", "Reset to the framed view"],
      ["1", "Front view"],
      ["2", "Back view"],
      ["3", "Left view"],
      ["4", "Right view"],
      ["5", "Top view"],
      ["6", "Bottom view"],
      ["7", "Iso view"],
      ["O", "Orthographic view (off: perspective)"],
      ["U", TOOL_LABELS.upAxis],
      ["D", "Display mode: shaded, edges, wireframe"],
      ["S", "Section"],
      ["M", "Measure"],
      ["Escape", "Clear the measurement"],
      ["F12", "Save picture as PNG"],
      ["?", "Keyboard keys"],
      // Then the mouse.
      ["Left drag", "Orbit"],
      ["Right drag", "Pan (or Shift and left drag)"],
      ["Wheel", "Zoom (or middle drag)"],
      ["Double-click", "The background: reset to the framed view"],
    ]);
    await picture(page, "key-card", { withStrip: true });
    await press(page, "Escape");
    await expect.poll(() => card.count()).toBe(0);
    await clickButton(page, "Keyboard keys");
    await expect.poll(() => card.count()).toBe(1);
    await clickButton(page, "Close the key card");
    await expect.poll(() => card.count()).toBe(0);
  });

  it("ignores its keys in a text field and under the About dialog", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    const card = page.getByRole("region", { name: "Keys" });
    const framed = await picture(page);
    await page.evaluate(() => {
      const field = document.createElement("input");
      field.id = "typing";
      document.querySelector(".stats-panel").append(field);
    });
    await page.focus("#typing");
    await page.keyboard.type("?5d");
    expect(await page.inputValue("#typing")).toBe("?5d");
    expect(await card.count()).toBe(0);
    expect(difference(await picture(page), framed)).toBeLessThan(0.5);

    await page.evaluate(() => document.querySelector("#typing").remove());
    await clickButton(page, "About");
    await press(page, "?");
    await press(page, "5");
    expect(await card.count()).toBe(0);
    await clickButton(page, "Close");
    await expect.poll(() => page.locator(".modal").count()).toBe(0);
    expect(difference(await picture(page), framed)).toBeLessThan(0.5);

    // Outside of both, the same key works.
    await press(page, "5");
    expect(difference(await picture(page), framed)).toBeGreaterThan(2);
  });

  it("opens the standard views from its menu and closes the menu after a choice", async ({
    openScreen,
  }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    const framed = await picture(page);
    await clickButton(page, "Standard views");
    const menu = page.getByRole("group", { name: "Standard views" });
    const items = await menu.getByRole("button").allTextContents();
    expect(items.map((item) => item.trim().replace(/\s+/g, " "))).toEqual([
      "Front view 1",
      "Back view 2",
      "Left view 3",
      "Right view 4",
      "Top view 5",
      "Bottom view 6",
      "Iso view 7",
    ]);
    await picture(page, "views-menu", { withStrip: true });
    await menu.getByRole("button", { name: "Top view" }).click();
    await expect.poll(() => menu.count()).toBe(0);
    const top = await picture(page, "view-top");
    expect(difference(top, framed)).toBeGreaterThan(2);
    // Seen from above, the cube is a square.
    const extent = modelExtent(top);
    expect(extent.width / extent.height).toBeCloseTo(1, 1);
  });
});
