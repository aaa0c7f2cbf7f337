// Models whose texture, buffer or materials live in files beside them, shown by the built screen
// in Chromium: the fake host hands out the model and a side-file route, and the route's answers
// come from the model's folder as the host would give them. What the view shows is read back
// from a screenshot, region by region.
import { describe, expect } from "vitest";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { test as it } from "../fixtures.js";
import { modelFile, ok } from "../fake-host.js";
import { repoRoot } from "../../../../testkit/browser/harness.js";
import { readScreen, waitForOpenFileListener, waitForStatus } from "../screen-page.js";
import {
  LEFT_COLOUR,
  RIGHT_COLOUR,
  objWithMaterials,
  png,
  separateGltf,
} from "../../../../testkit/models/side-files.js";
import { tdsBox } from "../../../../testkit/models/mesh-formats.js";

// A white 3DS box whose material maps a picture beside it, named by another machine's path (the
// viewer looks for it by its name): left half red, right half green, wide enough that the
// texture's smoothing blends only its middle.
const texturedTds = () => ({
  "box.3ds": tdsBox({ colour: [255, 255, 255], texture: "C:\\maps\\two-colours.png" }),
  "two-colours.png": png(16, 1, (x) => (x < 8 ? LEFT_COLOUR : RIGHT_COLOUR)),
});

const ARTIFACTS = join(repoRoot, "test-artifacts", "screens");
// The view's axes helper draws short red and green lines of a few pixels; a model surface in
// those colours covers thousands.
const FEW = 200;
const MANY = 2000;
const lessThan = (limit) => expect.toSatisfy((count) => count < limit, `less than ${limit}`);
const ROUTE = "/.well-known/vorn-side/0f1e2d3c4b5a69788796a5b4c3d2e1f0/";

// Serves `files` (the model's folder) under ROUTE as the host does: 403 for a reference that is
// absolute or climbs out, 404 for one that is not there. Returns the references asked for.
async function serveFolder(page, files) {
  const asked = [];
  await page.route(`**${ROUTE}**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    const reference = decodeURIComponent(path.slice(ROUTE.length));
    asked.push(reference);
    if (reference.startsWith("/") || reference.split("/").includes("..")) {
      return route.fulfill({ status: 403, body: "The reference leads out of the model's folder." });
    }
    const bytes = files[reference];
    if (!bytes) return route.fulfill({ status: 404, body: "No such file beside the model." });
    return route.fulfill({ status: 200, body: Buffer.from(bytes) });
  });
  return asked;
}

const withoutFile = (files, name) =>
  Object.fromEntries(Object.entries(files).filter(([path]) => path !== name));

// Opens `fileName` of `files` as a second launch would, with the side-file route in place.
async function openFromFolder(openScreen, fileName, files) {
  const { page, host } = await openScreen({
    read_model_path: ok(modelFile(fileName, `/models/${fileName}`, files[fileName])),
    side_file_route: ok(ROUTE),
  });
  const asked = await serveFolder(page, files);
  await waitForOpenFileListener(host);
  await host.emit("open-file", `/models/${fileName}`);
  return { page, host, asked };
}

// Decodes the viewport's screenshot in the page; counts the pixels of each colour class and the
// mean x of each, with the screenshot saved as an artifact.
async function colourRegions(page, name) {
  await page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );
  const png = await page.locator(".viewport canvas").screenshot();
  await mkdir(ARTIFACTS, { recursive: true });
  await writeFile(join(ARTIFACTS, `${name}.png`), png);
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const { data, width } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const regions = { red: { count: 0, x: 0 }, green: { count: 0, x: 0 } };
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      const kind =
        r > 80 && r > 2 * g && r > 2 * b
          ? "red"
          : g > 80 && g > 2 * r && g > 2 * b
            ? "green"
            : null;
      if (!kind) continue;
      regions[kind].count += 1;
      regions[kind].x += (i / 4) % width;
    }
    for (const region of Object.values(regions))
      region.x = region.count ? region.x / region.count : null;
    return regions;
  }, png.toString("base64"));
}

describe("side files", () => {
  it.for([
    {
      what: "a glTF with its buffer and texture beside it shows the texture",
      name: "scene.gltf",
      files: separateGltf,
      read: ["scene.bin", "textures/two-colours.png"],
      picture: "side-files-gltf",
      vertices: "4",
    },
    {
      what: "an OBJ with its material library shows the colour and the texture map",
      name: "box.obj",
      files: objWithMaterials,
      read: ["box.mtl", "label.png"],
      picture: "side-files-obj",
    },
    {
      what: "a 3DS with its texture beside it shows the texture",
      name: "box.3ds",
      files: texturedTds,
      read: ["two-colours.png"],
      picture: "side-files-3ds",
    },
  ])("$what", async ({ name, files, read, picture, vertices }, { openScreen }) => {
    const { page, asked } = await openFromFolder(openScreen, name, files());
    await waitForStatus(page, "Ready");
    expect(asked.sort()).toEqual([...read].sort());
    if (vertices) expect((await readScreen(page)).stats.Vertices).toBe(vertices);
    const { red, green } = await colourRegions(page, picture);
    expect(red.count).toBeGreaterThan(MANY);
    expect(green.count).toBeGreaterThan(MANY);
    expect(red.x).toBeLessThan(green.x);
  });

  it("a texture outside the folder is not read: the quad shows without it", async ({
    openScreen,
  }) => {
    const files = separateGltf({ imageUri: "../../secret.png" });
    const { page, asked } = await openFromFolder(openScreen, "scene.gltf", files);
    await waitForStatus(page, "Ready · 1 texture missing (../../secret.png)");
    expect(asked.sort()).toEqual(["../../secret.png", "scene.bin"]);
    const { red, green } = await colourRegions(page, "side-files-texture-outside");
    expect([red.count, green.count]).toEqual([lessThan(FEW), lessThan(FEW)]);
  });

  it("a 3DS whose texture is missing shows its material's colour and says so", async ({
    openScreen,
  }) => {
    const files = withoutFile(texturedTds(), "two-colours.png");
    const { page } = await openFromFolder(openScreen, "box.3ds", files);
    await waitForStatus(page, "Ready · 1 texture missing (two-colours.png)");
    expect((await readScreen(page)).stats.Faces).toBe("12");
    const { red, green } = await colourRegions(page, "side-files-3ds-missing");
    expect([red.count, green.count]).toEqual([lessThan(FEW), lessThan(FEW)]);
  });

  it("an OBJ whose library is missing keeps the default material and says so", async ({
    openScreen,
  }) => {
    const files = withoutFile(objWithMaterials(), "box.mtl");
    const { page } = await openFromFolder(openScreen, "box.obj", files);
    await waitForStatus(page, "Ready · 1 material library missing (box.mtl)");
    const { red, green } = await colourRegions(page, "side-files-obj-default");
    expect([red.count, green.count]).toEqual([lessThan(FEW), lessThan(FEW)]);
  });

  it.for([
    ["../../secret.bin", "lies outside the model's folder"],
    ["/etc/passwd", "lies outside the model's folder"],
    ["gone.bin", "is not beside it"],
  ])(
    "a glTF whose buffer is %s fails with a clear message",
    async ([bufferUri, words], { openScreen }) => {
      const files = withoutFile(separateGltf({ bufferUri }), bufferUri);
      const { page, asked } = await openFromFolder(openScreen, "scene.gltf", files);
      await expect
        .poll(() => readScreen(page).then((screen) => screen.status), { timeout: 20000 })
        .toContain(words);
      expect((await readScreen(page)).status).toContain(`"${bufferUri}"`);
      expect(asked).toContain(bufferUri);
    },
  );
});
