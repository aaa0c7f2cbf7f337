// A slicer project with plates in the model list: each plate heads the objects that stand on
// it, and choosing a plate shows them all together.
import { expect } from "vitest";
import { test as it } from "../fixtures.js";
import { clickModel, readScreen, showScreenFile } from "../screen-page.js";
import { bambuProject, twoPlateProject, BLUE } from "../../../../testkit/models/slicer-projects.js";

const listed = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".model-list li button")].map((button) => ({
      name: button.querySelector(".model-name").textContent,
      side: button.querySelector(".model-verts").textContent,
      plate: button.classList.contains("plate-heading"),
      onPlate: button.classList.contains("on-plate"),
      active: button.classList.contains("active"),
    })),
  );

it("lists the plates of a two-plate project, each above its objects", async ({ openScreen }) => {
  const { page } = await showScreenFile(
    openScreen,
    "plates.3mf",
    twoPlateProject(),
    "Ready · 3 models",
  );
  expect(await listed(page)).toEqual([
    { name: "Left plate", side: "1 object", plate: true, onPlate: false, active: true },
    { name: "Cube", side: "8", plate: false, onPlate: true, active: false },
    { name: "Plate 2", side: "2 objects", plate: true, onPlate: false, active: false },
    { name: "Slab", side: "8", plate: false, onPlate: true, active: false },
    { name: "Post", side: "8", plate: false, onPlate: true, active: false },
  ]);
  const screen = await readScreen(page);
  expect(screen.models.count).toBe("3");
  expect(screen.stats["Bounding box"]).toBe("10.000 x 10.000 x 10.000 mm");

  // The second plate shows its two objects together, where the build placed them.
  await clickModel(page, 2);
  await expect
    .poll(async () => (await readScreen(page)).stats)
    .toEqual({ Vertices: "16", Faces: "24", "Bounding box": "44.000 x 10.000 x 30.000 mm" });
  expect((await listed(page)).map((entry) => entry.active)).toEqual([
    false,
    false,
    true,
    false,
    false,
  ]);
  await clickModel(page, 4);
  await expect
    .poll(async () => (await readScreen(page)).stats["Bounding box"])
    .toBe("4.000 x 4.000 x 30.000 mm");
});

it("lists all parts, then each part, for a project without plates", async ({ openScreen }) => {
  const project = bambuProject({
    colours: [BLUE],
    objects: [
      { name: "A", parts: [{ name: "A", size: [1, 1, 1] }] },
      { name: "B", parts: [{ name: "B", size: [2, 2, 2] }] },
    ],
  });
  const { page } = await showScreenFile(openScreen, "flat.3mf", project, "Ready · 2 models");
  expect((await listed(page)).map(({ name, plate, onPlate }) => [name, plate, onPlate])).toEqual([
    ["All parts", false, false],
    ["A", false, false],
    ["B", false, false],
  ]);
});
