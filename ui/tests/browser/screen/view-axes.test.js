// The floor's axes belong to the scene behind the model: a model standing over them hides them,
// whatever its surface, as it hides the floor grid.
import { expect } from "vitest";
import { test as it } from "../fixtures.js";
import { showScreenFile } from "../screen-page.js";
import { picture } from "../tool-pictures.js";
import { sphereGlb } from "../../../../testkit/models/models.js";

// Pixels of the vertical axis's green, also where a see-through surface tints it, counted over
// the view.
function greenPixels({ width, height, pixel }) {
  let count = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      if (g > 90 && g > r + 25 && g > b + 25) count += 1;
    }
  }
  return count;
}

it.for([
  ["plain", undefined],
  ["shiny", { pbrMetallicRoughness: { metallicFactor: 1, roughnessFactor: 0.1 } }],
  [
    "see-through",
    { pbrMetallicRoughness: { baseColorFactor: [0.7, 0.8, 1, 0.4] }, alphaMode: "BLEND" },
  ],
  [
    "glass",
    {
      pbrMetallicRoughness: { roughnessFactor: 0 },
      extensions: { KHR_materials_transmission: { transmissionFactor: 1 } },
    },
  ],
])(
  "a %s sphere on the floor hides the vertical axis inside it",
  async ([name, material], { openScreen }) => {
    const { page } = await showScreenFile(
      openScreen,
      "sphere.glb",
      sphereGlb({ material }),
      "Ready",
    );
    const shot = await picture(page, `axes-${name}-sphere`);
    expect(greenPixels(shot)).toBe(0);
  },
);

it("shows the vertical axis while no model stands over it", async ({ openScreen }) => {
  const { page } = await openScreen();
  await page.waitForSelector(".viewport canvas");
  await expect
    .poll(async () => greenPixels(await picture(page, "axes-no-model")))
    .toBeGreaterThan(50);
});
