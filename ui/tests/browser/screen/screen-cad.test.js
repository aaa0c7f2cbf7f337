// A STEP assembly on the built screen in Chromium, read by OpenCASCADE in the parse worker: its
// whole build first, then each part under its own name in its own colour; a damaged STEP refused
// in our words while the model shown stays.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { modelFile, ok } from "../fake-host.js";
import { secondLaunchOver } from "../screen-steps.js";
import { clickModel, readScreen, showScreenFile, waitForStatus } from "../screen-page.js";
import { picture } from "../tool-pictures.js";
import { cadUnreadableMessage } from "../../../viewer/messages.js";
import { twoPartStep } from "../../../../testkit/models/cad.js";

const assembly = new TextEncoder().encode(twoPartStep());

// Pixels whose red or blue clearly outweighs the other channels, shaded as they may be.
function colourCounts({ width, height, pixel }) {
  let red = 0;
  let blue = 0;
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const [r, g, b] = pixel(x, y);
      if (r > 60 && r > 3 * g && r > 3 * b) red++;
      if (b > 60 && b > 3 * r && b > 3 * g) blue++;
    }
  }
  return { red, blue };
}

describe("a STEP assembly", () => {
  it("shows both blocks together, then each named block alone in its colour", async ({
    openScreen,
  }) => {
    const { page } = await showScreenFile(openScreen, "blocks.step", assembly, "Ready · 2 models");
    const screen = await readScreen(page);
    expect(screen.models.entries.map(({ name, active }) => [name, active])).toEqual([
      ["All parts", true],
      ["Red block", false],
      ["Blue block", false],
    ]);
    expect(screen.stats["Bounding box"]).toBe("50.000 x 20.000 x 40.000 mm");
    const whole = colourCounts(await picture(page, "step-assembly"));
    expect(whole.red).toBeGreaterThan(200);
    expect(whole.blue).toBeGreaterThan(whole.red);

    for (const [index, shown, hidden] of [
      [1, "red", "blue"],
      [2, "blue", "red"],
    ]) {
      await clickModel(page, index);
      await expect
        .poll(async () => (await readScreen(page)).models.entries[index].active)
        .toBe(true);
      const alone = colourCounts(await picture(page, `step-part-${index}`));
      // Framed alone, the block fills more of the view than beside the other.
      expect(alone[shown]).toBeGreaterThan(whole[shown]);
      expect(alone[hidden]).toBe(0);
    }
  });

  it("that is damaged is refused in our words, and the model shown stays", async ({
    openScreen,
  }) => {
    const damaged = assembly.slice(0, assembly.length / 2);
    const { page, shown } = await secondLaunchOver(openScreen, {
      launch: modelFile("blocks.step", "/m/blocks.step", assembly),
      status: "Ready · 2 models",
      path: "/m/broken.step",
      read: ok(modelFile("broken.step", "/m/broken.step", damaged)),
    });
    await waitForStatus(page, cadUnreadableMessage("STEP"));
    const screen = await readScreen(page);
    expect(screen.subtitle).toBe(shown.subtitle);
    expect(screen.stats).toEqual(shown.stats);
    expect(screen.models).toEqual(shown.models);
  });
});
