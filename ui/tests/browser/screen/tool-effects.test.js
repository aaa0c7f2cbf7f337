// What the view tools do to the picture of the built screen in Chromium, compared by region
// colours.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { modelExtent } from "../picture-reading.js";
import { clickButton, showScreenFile, waitForStatus } from "../screen-page.js";
import { difference, picture, press, regionColours } from "../tool-pictures.js";
import { boxStl } from "../../../../testkit/models/models.js";

import { boxesThreeMf } from "../../../../testkit/models/threemf.js";
import { TOOL_LABELS } from "../../../texts.js";

const cube = boxStl([10, 10, 10]);
const plateStl = boxStl([100, 60, 2]);
const plate3mf = boxesThreeMf([{ name: "Plate", size: [100, 60, 2] }]);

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
    const upAxis = () => page.getByRole("button", { name: TOOL_LABELS.upAxis }).textContent();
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
      .getByRole("button", { name: TOOL_LABELS.upAxis })
      .getAttribute("title");
    expect(title).toContain("as the file's format sets it");
    const plate = modelExtent(await picture(page));
    expect(plate.width / plate.height).toBeGreaterThan(2);
    await waitForStatus(page, "Ready");
  });

  it("a standard view after a pan faces the model's centre again", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    await press(page, "1");
    const front = await picture(page);
    // A drag with the right button pans: the model moves off centre.
    const view = await page.locator(".viewport").boundingBox();
    await page.mouse.move(view.x + view.width / 2, view.y + view.height / 2);
    await page.mouse.down({ button: "right" });
    await page.mouse.move(view.x + view.width / 2 + 150, view.y + view.height / 2 + 60, {
      steps: 5,
    });
    await page.mouse.up({ button: "right" });
    expect(difference(await picture(page, "view-front-panned"), front)).toBeGreaterThan(0.5);
    await press(page, "1");
    expect(difference(await picture(page, "view-front-after-pan"), front)).toBeLessThan(0.5);
  });

  it("the up axis switch is off for a 3MF, whose format fixes its axis", async ({ openScreen }) => {
    let { page } = await showScreenFile(openScreen, "plate.stl", plateStl, "Ready");
    const button = () => page.getByRole("button", { name: TOOL_LABELS.upAxis });
    expect(await button().getAttribute("aria-disabled")).toBeNull();
    const before = (await button().textContent()).trim();
    const chosen = before === "Y" ? "Z" : "Y";
    await press(page, "u");
    await expect.poll(async () => (await button().textContent()).trim()).toBe(chosen);

    // U and a click leave the 3MF as it is and the choice for the next STL alone.
    ({ page } = await showScreenFile(openScreen, "plate.3mf", plate3mf, "Ready"));
    expect(await button().getAttribute("aria-disabled")).toBe("true");
    expect(await button().getAttribute("title")).toContain("as the file's format sets it");
    await press(page, "u");
    await button().click({ force: true });
    expect((await button().textContent()).trim()).toBe("Z");
    expect(await page.evaluate(() => localStorage.getItem("vorn.upAxis"))).toBe(
      chosen.toLowerCase(),
    );

    ({ page } = await showScreenFile(openScreen, "plate.stl", plateStl, "Ready"));
    expect((await button().textContent()).trim()).toBe(chosen);
    await press(page, "u");
    await expect.poll(async () => (await button().textContent()).trim()).toBe(before);
  });
});
