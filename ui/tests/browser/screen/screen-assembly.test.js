// A file of several parts opens as its whole build: "All parts" heads the list and is shown,
// with every part's counts summed and the box of the whole build; a part chosen shows it alone.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { expect } from "vitest";
import { test as it } from "../fixtures.js";
import { repoRoot } from "../../../../testkit/browser/harness.js";
import { clickModel, readMeasures, readScreen, showScreenFile } from "../screen-page.js";

const number = (text) => Number(text.replace(/[^\d.]/g, ""));

it("the sample assembly opens with all four parts together and their summed stats", async ({
  openScreen,
}) => {
  const sample = await readFile(join(repoRoot, "samples", "sample.3mf"));
  const { page } = await showScreenFile(openScreen, "sample.3mf", sample, "Ready · 4 models");
  const whole = await readScreen(page);
  expect(whole.models.count).toBe("4");
  expect(whole.models.entries.map(({ name, active }) => [name, active])).toEqual([
    ["All parts", true],
    ["Base plate", false],
    ["Gear", false],
    ["Shaft", false],
    ["Cap", false],
  ]);
  await expect.poll(() => readMeasures(page)).not.toMatchObject({ "Surface area": "Measuring…" });
  const wholeMeasures = await readMeasures(page);

  // Each part alone, as before.
  const parts = [];
  for (let index = 1; index <= 4; index++) {
    await clickModel(page, index);
    await expect.poll(async () => (await readScreen(page)).models.entries[index].active).toBe(true);
    await expect.poll(() => readMeasures(page)).not.toMatchObject({ "Surface area": "Measuring…" });
    parts.push({ ...(await readScreen(page)).stats, ...(await readMeasures(page)) });
  }
  const sum = (key) => parts.reduce((total, part) => total + number(part[key]), 0);
  expect(number(whole.stats.Vertices)).toBe(sum("Vertices"));
  expect(number(whole.stats.Faces)).toBe(sum("Faces"));
  // Each reading is rounded to three decimals before it is added up.
  expect(Math.abs(number(wholeMeasures["Surface area"]) - sum("Surface area"))).toBeLessThan(0.01);
  // The whole build's box holds every part's box, and is larger than the largest part's.
  const sizes = (part) => part["Bounding box"].split(" x ").map(number);
  const wholeSize = sizes(whole.stats);
  for (const part of parts)
    sizes(part).forEach((size, i) => expect(wholeSize[i]).toBeGreaterThanOrEqual(size));
  expect(whole.stats["Bounding box"]).toBe("90.000 x 60.000 x 45.000 mm");

  // Back to the whole build.
  await clickModel(page, 0);
  await expect.poll(async () => (await readScreen(page)).stats).toEqual(whole.stats);
  expect((await readScreen(page)).status).toBe("Ready · 4 models");
});
