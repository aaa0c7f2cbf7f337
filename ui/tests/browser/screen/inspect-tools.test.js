// The section and measuring tools and the area and volume rows on the built screen in Chromium,
// driven as a user drives them, and read back from the stats panel and the view's pixels.
import { describe, expect } from "vitest";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import {
  Box3,
  BufferGeometry,
  Float32BufferAttribute,
  Mesh,
  PerspectiveCamera,
  Vector3,
} from "three";
import { frameObject } from "../../../viewer/scene/framing.js";
import { test as it } from "../fixtures.js";
import { repoRoot } from "../../../../testkit/browser/harness.js";
import { readPng } from "../picture-reading.js";
import { modelFile, ok } from "../fake-host.js";
import {
  clickButton,
  readMeasures,
  readScreen,
  showScreenFile,
  waitForOpenFileListener,
} from "../screen-page.js";
import { binaryStl, boxStl, boxTriangles, sphereGlb } from "../../../../testkit/models/models.js";
import { boxesThreeMf } from "../../../../testkit/models/threemf.js";

const ARTIFACTS = join(repoRoot, "test-artifacts");
const CAP = [0xe0, 0x79, 0x3f];

let page;
const showFile = async (openScreen, ...file) => {
  const opened = await showScreenFile(openScreen, ...file);
  page = opened.page;
  return opened;
};

// The view's pixels as [r, g, b] by canvas position, and a copy saved for people to look at. The
// pointer is moved off the view first, so that no button over it shows its hover look.
async function viewPixels(name) {
  await page.mouse.move(1, 1);
  const png = await page.locator(".viewport canvas").screenshot();
  if (name) {
    await mkdir(ARTIFACTS, { recursive: true });
    await writeFile(join(ARTIFACTS, name), png);
  }
  return readPng(page, png);
}

// How many pixels of the view are of `colour` (each channel within 24).
function countColour({ width, height, pixel }, colour) {
  let count = 0;
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      if (pixel(x, y).every((value, i) => Math.abs(value - colour[i]) <= 24)) count += 1;
    }
  }
  return count;
}

function sameView(a, b) {
  let differing = 0;
  for (let y = 0; y < a.height; y += 2) {
    for (let x = 0; x < a.width; x += 2) {
      if (a.pixel(x, y).some((value, i) => Math.abs(value - b.pixel(x, y)[i]) > 2)) differing += 1;
    }
  }
  return differing;
}

async function settle() {
  await page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );
}

describe("area and volume", () => {
  it.for([
    ["cube.stl", () => boxStl([1, 1, 1]), { "Surface area": "6.000", Volume: "1.000" }],
    // A box open at its top: five faces, and no volume.
    [
      "open.stl",
      () => binaryStl(boxTriangles([1, 1, 1]).filter((_, i) => i !== 2 && i !== 3)),
      { "Surface area": "5.000", Volume: "—" },
    ],
    [
      "box.3mf",
      () => boxesThreeMf([{ size: [10, 20, 5] }]),
      { "Surface area": "700.000 mm²", Volume: "1000.000 mm³" },
    ],
  ])(
    "%s shows its area and volume below its stats",
    async ([fileName, make, expected], { openScreen }) => {
      await showFile(openScreen, fileName, make(), "Ready");
      await expect.poll(() => readMeasures(page)).toEqual(expected);
    },
  );
});

describe("closed surfaces split along a seam", () => {
  it("a glTF sphere whose seam vertices are a rounding error apart has its volume", async ({
    openScreen,
  }) => {
    await showFile(openScreen, "sphere.glb", sphereGlb(), "Ready");
    await expect.poll(() => readMeasures(page)).not.toMatchObject({ Volume: "Measuring…" });
    // The 32 by 16 faceted sphere of radius 1 holds a little less than 4π/3 (4.189).
    expect(await readMeasures(page)).toEqual({ "Surface area": "12.466", Volume: "4.122" });
  });
});

describe("units", () => {
  it.for([
    ["box.3mf", () => boxesThreeMf([{ size: [10, 20, 5] }]), "10.000 x 20.000 x 5.000 mm"],
    ["box.stl", () => boxStl([10, 20, 5]), "10.000 x 20.000 x 5.000"],
  ])(
    "%s gives its bounding box in its unit, if it declares one",
    async ([fileName, make, box], { openScreen }) => {
      await showFile(openScreen, fileName, make(), "Ready");
      await expect.poll(async () => (await readScreen(page)).stats["Bounding box"]).toBe(box);
    },
  );
});

// Where a point of the cube file lands in the view: the screen frames the part as framing does.
function cubeCornerPixel(corner, canvas) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new Float32BufferAttribute([0, 0, 0, 1, 1, 1], 3));
  const object = new Mesh(geometry);
  const camera = new PerspectiveCamera(45, canvas.width / canvas.height, 0.01, 5000);
  const controls = { target: new Vector3(), update: () => camera.lookAt(controls.target) };
  frameObject(object, camera, controls);
  camera.updateMatrixWorld(true);
  const toPixel = (point) => {
    const p = point.clone().applyMatrix4(object.matrixWorld).project(camera);
    return {
      x: canvas.x + ((p.x + 1) / 2) * canvas.width,
      y: canvas.y + ((1 - p.y) / 2) * canvas.height,
    };
  };
  const centre = new Box3().setFromObject(object).getCenter(new Vector3());
  const at = toPixel(new Vector3(...corner));
  const middle = toPixel(centre.applyMatrix4(object.matrixWorld.clone().invert()));
  // Three pixels in from the corner towards the middle: on the cube's face, near the corner.
  const length = Math.hypot(middle.x - at.x, middle.y - at.y);
  return { x: at.x + ((middle.x - at.x) / length) * 3, y: at.y + ((middle.y - at.y) / length) * 3 };
}

describe("measuring", () => {
  it("reads 1.732 between two opposite corners of the unit cube, and Escape clears it", async ({
    openScreen,
  }) => {
    await showFile(openScreen, "cube.stl", boxStl([1, 1, 1]), "Ready");
    await clickButton(page, "Measure");
    expect(await page.locator(".measure-readout").textContent()).toContain(
      "Click two points on the model",
    );
    const canvas = await page.locator(".viewport canvas").boundingBox();
    const first = cubeCornerPixel([1, 0, 0], canvas);
    const second = cubeCornerPixel([0, 1, 1], canvas);
    await page.mouse.click(first.x, first.y);
    await expect
      .poll(() => page.locator(".measure-readout").textContent())
      .toContain("Click a second point");
    await page.mouse.click(second.x, second.y);
    await expect.poll(() => page.locator(".measure-readout output").textContent()).toBe("1.732");
    expect(await page.locator(".measure-readout .components").textContent()).toMatch(
      /X\s*1\.000\s*Y\s*1\.000\s*Z\s*1\.000/,
    );
    await settle();
    const view = await viewPixels("inspect-measure.png");
    expect(countColour(view, [0xff, 0xd2, 0x3f])).toBeGreaterThan(20);

    await page.keyboard.press("Escape");
    await expect
      .poll(() => page.locator(".measure-readout").textContent())
      .toContain("Click two points");
    await settle();
    expect(countColour(await viewPixels(), [0xff, 0xd2, 0x3f])).toBe(0);
  });

  it("gives a 3MF's readings in the unit the file declares", async ({ openScreen }) => {
    await showFile(openScreen, "cube.3mf", boxesThreeMf([{ size: [1, 1, 1] }]), "Ready");
    await clickButton(page, "Measure");
    const canvas = await page.locator(".viewport canvas").boundingBox();
    await page.mouse.click(canvas.x + canvas.width / 2, canvas.y + canvas.height / 2);
    await page.mouse.click(canvas.x + canvas.width / 2 + 30, canvas.y + canvas.height / 2 + 10);
    await expect
      .poll(() => page.locator(".measure-readout output").textContent())
      .toMatch(/^\d+\.\d{3} mm$/);
  });
});

describe("section", () => {
  it("fills the cut with the cap colour, flips, and restores the picture when turned off", async ({
    openScreen,
  }) => {
    await showFile(openScreen, "cube.stl", boxStl([1, 1, 1]), "Ready");
    await settle();
    const before = await viewPixels();
    expect(countColour(before, CAP)).toBe(0);

    // The cut across x faces the camera, which stands on the +x side: the cap shows. S is the
    // section's key.
    await page.keyboard.press("s");
    const pressed = () =>
      page.getByRole("button", { name: "Section", exact: true }).getAttribute("aria-pressed");
    expect(await pressed()).toBe("true");
    await page
      .getByRole("group", { name: "Section axis" })
      .getByRole("button", { name: "X" })
      .click();
    await settle();
    const cut = await viewPixels("inspect-section.png");
    expect(countColour(cut, CAP)).toBeGreaterThan(1500);

    // Flipped, the other half stays and its cut faces away.
    await clickButton(page, "Flip section");
    await settle();
    const flipped = await viewPixels("inspect-section-flipped.png");
    expect(countColour(flipped, CAP)).toBeLessThan(20);
    expect(sameView(flipped, before)).toBeGreaterThan(500);

    // Nearly all the way down the slider, only a sliver remains: little cap.
    await clickButton(page, "Flip section");
    await page.getByRole("slider", { name: "Section position" }).fill("50");
    await settle();
    const sliver = countColour(await viewPixels(), CAP);
    expect(sliver).toBeGreaterThan(100);
    expect(sliver).toBeLessThan(countColour(cut, CAP));

    await clickButton(page, "Section");
    await settle();
    expect(sameView(await viewPixels(), before)).toBe(0);
  });

  it("is off, with the measurement cleared, once another file is shown", async ({ openScreen }) => {
    const { host } = await showFile(openScreen, "cube.stl", boxStl([1, 1, 1]), "Ready");
    await host.setRule(
      "read_model_path",
      ok(modelFile("other.stl", "/models/other.stl", boxStl([2, 1, 1]))),
    );
    await clickButton(page, "Section");
    await clickButton(page, "Measure");
    const canvas = await page.locator(".viewport canvas").boundingBox();
    // Well below the middle, on a side of the half the section keeps, below its cap.
    await page.mouse.click(canvas.x + canvas.width / 2, canvas.y + canvas.height * 0.8);
    await expect
      .poll(() => page.locator(".measure-readout").textContent())
      .toContain("second point");
    await settle();
    expect(countColour(await viewPixels(), CAP)).toBeGreaterThan(100);

    await waitForOpenFileListener(host);
    await host.emit("open-file", "/models/other.stl");
    await expect
      .poll(() => readMeasures(page))
      .toEqual({ "Surface area": "10.000", Volume: "2.000" });
    const pressed = (name) =>
      page.getByRole("button", { name, exact: true }).getAttribute("aria-pressed");
    expect([await pressed("Section"), await pressed("Measure")]).toEqual(["false", "false"]);
    expect(await page.locator(".measure-readout").count()).toBe(0);
    await settle();
    expect(countColour(await viewPixels(), CAP)).toBe(0);
  });
});
