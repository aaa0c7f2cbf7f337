// The mesh formats that three.js's loaders and our OFF reader read, on the built screen in
// Chromium: a coloured box of each is drawn in its colour with its stats, and a damaged file of
// each is refused with its message while the model shown before stays.
import { describe, expect } from "vitest";
import { test as it } from "../fixtures.js";
import { ok, modelFile } from "../fake-host.js";
import { readScreen, showScreenFile, waitForOpenFileListener } from "../screen-page.js";
import { picture } from "../tool-pictures.js";
import {
  DAMAGED_MESH_FILES,
  MESH_FORMAT_COLOURS,
  MESH_FORMAT_FIXTURES,
  offBox,
} from "../../../../testkit/models/mesh-formats.js";

// The hue (0-360) and saturation (0-1) of a colour of 0-255 channels.
function hueOf([r, g, b]) {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const chroma = max - min;
  if (chroma === 0) return { hue: 0, saturation: 0 };
  let hue;
  if (max === r) hue = ((g - b) / chroma + 6) % 6;
  else if (max === g) hue = (b - r) / chroma + 2;
  else hue = (r - g) / chroma + 4;
  return { hue: hue * 60, saturation: chroma / max };
}

// The share of the picture in a strong colour of `colour`'s hue: light and shade change how
// bright the faces are, not their hue, and the background and the default grey have little
// saturation.
function shareOfHue({ width, height, pixel }, colour) {
  const wanted = hueOf(colour).hue;
  let count = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const { hue, saturation } = hueOf(pixel(x, y));
      const apart = Math.abs(hue - wanted);
      if (saturation > 0.35 && Math.min(apart, 360 - apart) < 18) count++;
    }
  }
  return count / (width * height);
}

const boxStats = (vertices, size = "2.000 x 3.000 x 4.000") => ({
  Vertices: String(vertices),
  Faces: "12",
  "Bounding box": size,
});

const BOXES = [
  ...MESH_FORMAT_FIXTURES.map(({ file, bytes, vertices, colour }) => ({
    file,
    bytes,
    colour: MESH_FORMAT_COLOURS[colour ?? file.split(".").pop()],
    // Collada's loader stands the Z-up document up, so its Y and Z trade places.
    stats: boxStats(vertices, file.endsWith(".dae") ? "2.000 x 4.000 x 3.000" : undefined),
  })),
];

describe("a box of each mesh format", () => {
  it.for(BOXES.map((box) => [box.file, box]))(
    "%s is drawn in its colour with its stats",
    async ([file, box], { openScreen }) => {
      const bytes = await box.bytes();
      const { page } = await showScreenFile(openScreen, file, bytes, "Ready");
      expect((await readScreen(page)).stats).toEqual(box.stats);
      const shown = await picture(page, `mesh-format-${file.replace(".", "-")}`);
      // The framed box fills a good part of the view.
      expect(shareOfHue(shown, box.colour)).toBeGreaterThan(0.05);
    },
  );
});

describe("a damaged file of each mesh format", () => {
  const shownBefore = boxStats(8);
  it.for(DAMAGED_MESH_FILES.map((damaged) => [damaged.file, damaged]))(
    "%s is refused with its message, and the box shown before stays",
    async ([file, damaged], { openScreen }) => {
      const { page, host } = await openScreen({
        get_launch_model: ok(modelFile("box.off", "/m/box.off", offBox())),
        read_model_path: ok(modelFile(file, `/m/${file}`, damaged.bytes())),
      });
      await expect
        .poll(() => readScreen(page).then((screen) => screen.status), { timeout: 20000 })
        .toBe("Ready");
      await waitForOpenFileListener(host);
      await host.emit("open-file", `/m/${file}`);
      await expect
        .poll(() => readScreen(page).then((screen) => [screen.status.slice(0, 23), screen.open]), {
          timeout: 20000,
        })
        .toEqual([damaged.says.slice(0, 23), "Open"]);
      const screen = await readScreen(page);
      expect(screen.status).toMatch(/^The \w+ file is damaged \(.+\), so it cannot be shown\.$/);
      expect(screen.stats).toEqual(shownBefore);
    },
  );
});
