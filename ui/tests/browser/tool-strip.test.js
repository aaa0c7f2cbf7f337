// The view tools on the built screen in Chromium: the strip and its key card, the keys and where
// they are ignored, and what each tool does to the picture (compared by region colours).
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, expect } from "vitest";
import { test as it } from "./fixtures.js";
import { repoRoot } from "./harness.js";
import { modelExtent, readPng } from "./picture-reading.js";
import { clickButton, showScreenFile, waitForStatus } from "./screen-page.js";
import { boxStl } from "../unit/fixtures/models.js";
import { boxesThreeMf } from "../unit/fixtures/threemf.js";

const TOOLS = join(repoRoot, "test-artifacts", "tools");
const cube = boxStl([10, 10, 10]);
const plateStl = boxStl([100, 60, 2]);
const plate3mf = boxesThreeMf([{ name: "Plate", size: [100, 60, 2] }]);

const STRIP_BUTTONS = [
  "Reset to the framed view",
  "Standard views",
  "Orthographic view (off: perspective)",
  "Up axis Y or Z (STL, OBJ, PLY)",
  "Display mode: shaded, edges, wireframe",
  "Section",
  "Measure",
  "Picture of the view",
  "Keyboard keys",
];

// The viewport's picture after the frames a change asks for; saved under `name` when given. The
// strip itself is left out of the picture unless `withStrip`, so that its light icons never count
// as model.
async function picture(page, name, { withStrip = false } = {}) {
  await page.evaluate(
    (hidden) =>
      new Promise((done) => {
        document.querySelector(".tool-strip").style.visibility = hidden ? "hidden" : "";
        requestAnimationFrame(() => requestAnimationFrame(done));
      }),
    !withStrip,
  );
  await page.waitForTimeout(150);
  const png = await page.locator(".viewport").screenshot();
  await page.evaluate(() => (document.querySelector(".tool-strip").style.visibility = ""));
  if (name) {
    await mkdir(TOOLS, { recursive: true });
    await writeFile(join(TOOLS, `${name}.png`), png);
  }
  return readPng(page, png);
}

// The mean difference of two pictures of the same size, per channel (0 to 255).
function difference(a, b) {
  let sum = 0;
  let count = 0;
  for (let y = 0; y < a.height; y += 3) {
    for (let x = 0; x < a.width; x += 3) {
      const p = a.pixel(x, y);
      const q = b.pixel(x, y);
      sum += Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]);
      count += 3;
    }
  }
  return sum / count;
}

// Pixels of each kind in the middle of the view, where the cube is: lit surface, dark line
// pixels lying between lit surface on both sides, and wire-coloured pixels.
function regionColours({ width, height, pixel }) {
  const counts = { surface: 0, edge: 0, wire: 0 };
  const lit = (x, y) => Math.min(...pixel(x, y)) > 110;
  for (let y = height / 2 - 90; y < height / 2 + 90; y++) {
    for (let x = width / 2 - 90; x < width / 2 + 90; x++) {
      const [r, g, b] = pixel(x, y);
      if (lit(x, y) && Math.abs(g - b) < 40 && b - r < 60) counts.surface += 1;
      const dark = Math.max(r, g, b) < 50;
      if (dark && ((lit(x - 5, y) && lit(x + 5, y)) || (lit(x, y - 5) && lit(x, y + 5)))) {
        counts.edge += 1;
      }
      if (g - r > 30 && b - r > 30 && g > 120) counts.wire += 1;
    }
  }
  return counts;
}

const press = (page, key) => page.keyboard.press(key);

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
      ["U", "Up axis Y or Z (STL, OBJ, PLY)"],
      ["D", "Display mode: shaded, edges, wireframe"],
      ["S", "Section"],
      ["M", "Measure"],
      ["Escape", "Clear the measurement"],
      ["F12", "Save picture as PNG"],
      ["?", "Keyboard keys"],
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

describe("what the tools do to the picture", () => {
  it("views, reset, double-click and the projection", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    const framed = await picture(page);
    const seen = {};
    for (const [key, view] of [
      ["1", "front"],
      ["2", "back"],
      ["3", "left"],
      ["4", "right"],
      ["5", "top"],
      ["6", "bottom"],
      ["7", "iso"],
    ]) {
      await press(page, key);
      seen[view] = await picture(page, `view-${view}`);
      expect(difference(seen[view], framed), view).toBeGreaterThan(2);
    }
    // Straight at a face, the cube shows as a square of the same size from every side.
    const front = modelExtent(seen.front);
    for (const view of ["back", "left", "right"]) {
      const extent = modelExtent(seen[view]);
      expect(Math.abs(extent.width - front.width), view).toBeLessThan(4);
      expect(Math.abs(extent.height - front.height), view).toBeLessThan(4);
    }
    expect(front.width / front.height).toBeCloseTo(1, 1);

    await press(page, "Home");
    expect(difference(await picture(page), framed)).toBeLessThan(0.5);

    // A double click on the model does nothing; on the background it frames the model again.
    await press(page, "4");
    const box = await page.locator(".viewport").boundingBox();
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
    expect(difference(await picture(page), seen.right)).toBeLessThan(0.5);
    await page.mouse.dblclick(box.x + box.width - 40, box.y + 40);
    expect(difference(await picture(page), framed)).toBeLessThan(0.5);
  });

  it("the parallel view keeps the size at the orbit target", async ({ openScreen }) => {
    // A thin square standing across the target: perspective and parallel views agree on its size.
    const { page } = await showScreenFile(openScreen, "card.stl", boxStl([10, 10, 0.1]), "Ready");
    await press(page, "1");
    const perspective = await picture(page);
    const square = modelExtent(perspective);
    await press(page, "o");
    const ortho = await picture(page, "projection-orthographic");
    const extent = modelExtent(ortho);
    expect(difference(ortho, perspective)).toBeGreaterThan(0.05);
    expect(Math.abs(extent.height - square.height)).toBeLessThan(square.height * 0.03);
    expect(Math.abs(extent.width - square.width)).toBeLessThan(square.width * 0.03);
    // The grid behind shows the difference: its lines no longer meet towards the horizon.
    await press(page, "7");
    const isoOrtho = await picture(page);
    await press(page, "o");
    expect(difference(await picture(page), isoOrtho)).toBeGreaterThan(0.5);
    await press(page, "1");
    expect(difference(await picture(page), perspective)).toBeLessThan(0.5);
  });

  it("the display modes: shaded, with edges, wireframe", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    const shaded = regionColours(await picture(page, "mode-shaded"));
    await press(page, "d");
    const edges = regionColours(await picture(page, "mode-edges"));
    await press(page, "d");
    const wire = regionColours(await picture(page, "mode-wireframe"));
    await clickButton(page, "Display mode: shaded, edges, wireframe");
    await page.getByRole("button", { name: "Shaded", exact: true }).click();
    const back = regionColours(await picture(page));

    expect(shaded.surface).toBeGreaterThan(10000);
    expect(shaded.edge).toBeLessThan(10);
    expect(edges.edge).toBeGreaterThan(30);
    expect(edges.surface).toBeGreaterThan(shaded.surface * 0.9);
    expect(wire.surface).toBeLessThan(shaded.surface * 0.1);
    expect(wire.wire).toBeGreaterThan(300);
    expect(back).toEqual(shaded);
  });

  it("the up axis lays a Z-up STL plate on the floor, and is remembered", async ({
    openScreen,
  }) => {
    let { page } = await showScreenFile(openScreen, "plate.stl", plateStl, "Ready");
    const upAxis = () =>
      page.getByRole("button", { name: "Up axis Y or Z (STL, OBJ, PLY)" }).textContent();
    expect((await upAxis()).trim()).toBe("Y");
    const standing = modelExtent(await picture(page));
    expect(standing.width / standing.height).toBeLessThan(1.5);
    await press(page, "u");
    await expect.poll(async () => (await upAxis()).trim()).toBe("Z");
    const lying = modelExtent(await picture(page, "up-axis-z"));
    expect(lying.width / lying.height).toBeGreaterThan(2);

    // A new page of the same profile finds Z chosen.
    ({ page } = await showScreenFile(openScreen, "plate.stl", plateStl, "Ready"));
    expect((await upAxis()).trim()).toBe("Z");
    expect(modelExtent(await picture(page)).width / standing.height).toBeGreaterThan(1);
    await press(page, "u");
    await expect.poll(async () => (await upAxis()).trim()).toBe("Y");

    // A 3MF plate lies on the floor with Y chosen, and the strip says its axis is Z.
    ({ page } = await showScreenFile(openScreen, "plate.3mf", plate3mf, "Ready"));
    expect((await upAxis()).trim()).toBe("Z");
    const title = await page
      .getByRole("button", { name: "Up axis Y or Z (STL, OBJ, PLY)" })
      .getAttribute("title");
    expect(title).toContain("as the file's format sets it");
    const plate = modelExtent(await picture(page));
    expect(plate.width / plate.height).toBeGreaterThan(2);
    await waitForStatus(page, "Ready");
  });
});
