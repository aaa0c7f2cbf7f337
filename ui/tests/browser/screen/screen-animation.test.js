// An animated glTF on the built screen in Chromium: the stats count its animations and a control
// over the view plays, pauses, chooses and moves them; a file without animations has no control.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { clickButton, readScreen, showScreenFile } from "../screen-page.js";
import { cube } from "../screen-cases.js";
import { animatedGlb } from "../../../../testkit/models/shipped-gltf.js";

const control = (page) => page.getByRole("group", { name: "Animation", exact: true });

describe("an animated model", () => {
  it("counts its animations and plays the first, which its control pauses", async ({
    openScreen,
  }) => {
    const { page } = await showScreenFile(openScreen, "animated.glb", animatedGlb(), "Ready");
    expect((await readScreen(page)).stats).toEqual({
      Vertices: "24",
      Faces: "12",
      "Bounding box": "2.000 x 2.000 x 2.000",
      Animations: "2",
    });
    const group = control(page);
    await expect.poll(() => group.isVisible()).toBe(true);
    const choice = group.getByRole("combobox", { name: "Animation to play" });
    expect(await choice.locator("option").allTextContents()).toEqual(["Spin", "Bob"]);
    const slider = group.getByRole("slider", { name: "Animation time" });
    expect(await slider.getAttribute("max")).toBe("4");
    // Playing: the time moves on.
    const time = () => slider.evaluate((input) => Number(input.value));
    const start = await time();
    await expect.poll(time).toBeGreaterThan(start);

    await clickButton(page, "Pause animation");
    await expect
      .poll(() => group.getByRole("button").getAttribute("aria-label"))
      .toBe("Play animation");
    const paused = await time();
    await page.waitForTimeout(300);
    expect(await time()).toBe(paused);

    await slider.fill("3");
    await expect.poll(() => group.textContent()).toContain("3.0 / 4.0 s");
    await choice.selectOption("Bob");
    expect(await slider.getAttribute("max")).toBe("2");
    await expect.poll(() => group.textContent()).toContain("0.0 / 2.0 s");
    await clickButton(page, "Play animation");
    await expect.poll(time).toBeGreaterThan(0);
  });

  it("a file without animations shows no control and no count", async ({ openScreen }) => {
    const { page } = await showScreenFile(openScreen, "cube.stl", cube, "Ready");
    expect(Object.keys((await readScreen(page)).stats)).not.toContain("Animations");
    expect(await control(page).count()).toBe(0);
  });
});
