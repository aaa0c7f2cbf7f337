// Files that declare, name or nest far more than their bytes hold end their load with a message
// that says which limit they passed, before the parsers make anything of them; the side files a
// model names are asked for once each, and never more than the limit.
import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import {
  MAX_FACE_CORNERS,
  MAX_SIDE_FILES,
  isModelRefusal,
  quotedReference,
} from "../../../viewer/limits.js";
import { SIDE_FILE_KINDS, createSideFiles } from "../../../viewer/formats/side-files.js";
import {
  deeplyNestedThreeMf,
  longNameGltf,
  longNameObj,
  manyLibrariesObj,
  manyPlatesThreeMf,
  manySideFilesGltf,
  oneHugeFaceObj,
  overlongViewGltf,
  sparseGltf,
  zeroFilledGltf,
} from "../../../../testkit/models/endless-loads.js";
import { glb, text, triangleGltf } from "../../../../testkit/models/models.js";

const ROUTE = "/side/";

// A folder that holds nothing, counting what is asked of it.
function emptyFolder() {
  const requests = [];
  const fetcher = async (url) => {
    requests.push(url);
    return new Response("No such file beside the model.", { status: 404 });
  };
  return { requests, sideFiles: createSideFiles(ROUTE, { fetcher }) };
}

async function refusalOf(promise) {
  const error = await promise.then(
    () => null,
    (failure) => failure,
  );
  expect(error, "the load was refused").not.toBeNull();
  expect(isModelRefusal(error), error?.stack).toBe(true);
  return error.message;
}

describe("hostile files end their load with a message", () => {
  it.each([
    [
      "a glTF accessor of zeros past the budget",
      "zeros.glb",
      () => zeroFilledGltf(),
      /^The glTF file declares 6\.0 GB of data that it does not hold, more than the 64\.0 MB this viewer makes for a file of 484 bytes, so it cannot be shown\.$/,
    ],
    [
      "a glTF sparse accessor of a billion entries in 12 bytes",
      "sparse.glb",
      () => sparseGltf(),
      /^The glTF file declares a sparse accessor larger than the data it holds, so it cannot be shown\.$/,
    ],
    [
      "a glTF buffer view past its buffer's bytes",
      "overlong.glb",
      () => overlongViewGltf(),
      /^The glTF file declares a buffer larger than the data it holds, so it cannot be shown\.$/,
    ],
    [
      "a glTF naming 20,000 files beside itself",
      "many.gltf",
      () => manySideFilesGltf(),
      /^The model names 20,001 files beside itself, more than the 1,000 this viewer reads, so it cannot be shown\.$/,
    ],
    [
      "a glTF naming a file of four million characters",
      "long.gltf",
      () => longNameGltf(),
      /^The model names a file beside itself with a name of 4,000,004 characters, more than the 4,096 a file name may have, so it cannot be shown\.$/,
    ],
    [
      "an OBJ naming 20,000 material libraries",
      "many.obj",
      () => manyLibrariesObj(),
      /^The model names 20,000 files beside itself, more than the 1,000 this viewer reads, so it cannot be shown\.$/,
    ],
    [
      "an OBJ face of 70,000 corners (the fast path)",
      "face.obj",
      () => oneHugeFaceObj(70_000),
      /^The OBJ file has a face of 70,000 corners, more than the 65,536 this viewer reads, so it cannot be shown\.$/,
    ],
    [
      "an OBJ face of 70,000 corners with normals (the full parser)",
      "face normals.obj",
      () => oneHugeFaceObj(70_000, { normals: true }),
      /^The OBJ file has a face of 70,000 corners, more than the 65,536 this viewer reads, so it cannot be shown\.$/,
    ],
    [
      "a 3MF whose XML nests 100,000 levels",
      "nested.3mf",
      () => deeplyNestedThreeMf(),
      /^The 3MF package nests its XML elements more than 256 levels deep, so it cannot be shown\.$/,
    ],
    [
      "a slicer project of 5,000 plates",
      "plates.3mf",
      () => manyPlatesThreeMf(5_000),
      /^The slicer project lists 5,000 plates, more than the 1,000 this viewer shows, so it cannot be shown\.$/,
    ],
  ])("%s", async (_, fileName, make, message) => {
    const { requests, sideFiles } = emptyFolder();
    expect(await refusalOf(importModel(fileName, make(), { sideFiles }))).toMatch(message);
    expect(requests).toEqual([]);
  });
});

describe("honest files at the limits still open", () => {
  it("an OBJ face of as many corners as the viewer reads, on both paths", async () => {
    for (const normals of [false, true]) {
      const [part] = await importModel("face.obj", oneHugeFaceObj(MAX_FACE_CORNERS, { normals }));
      expect(part.stats.faces).toBe(MAX_FACE_CORNERS - 2);
    }
  }, 120_000);

  it("a glTF accessor of zeros within the budget", async () => {
    const [part] = await importModel("zeros.glb", zeroFilledGltf(3));
    expect(part.stats.vertices).toBe(3);
  });

  it("a glTF whose buffer is a data: URI holding what it declares", async () => {
    const { json, bin } = triangleGltf({ uri: "" });
    json.buffers[0].uri = `data:application/octet-stream;base64,${Buffer.from(bin).toString("base64")}`;
    const [part] = await importModel("data.gltf", text(JSON.stringify(json)));
    expect(part.stats.boundingBox).toEqual({ x: 2, y: 3, z: 0 });
  });

  it("a GLB whose buffer declares more than its binary chunk is refused; one that fits opens", async () => {
    const { json, bin } = triangleGltf();
    const [part] = await importModel("fits.glb", glb(json, bin));
    expect(part.stats.vertices).toBe(3);
    json.buffers[0].byteLength = bin.length + 4;
    expect(await refusalOf(importModel("short.glb", glb(json, bin)))).toMatch(/a buffer larger/);
  });
});

describe("the side files a model names", () => {
  it("are asked for once each, however often they are named", async () => {
    const { requests, sideFiles } = emptyFolder();
    const reads = await Promise.all(
      ["a.png", "a.png", "b.png", "a.png"].map((name) =>
        sideFiles.read(name, SIDE_FILE_KINDS.texture),
      ),
    );
    expect(reads).toEqual([null, null, null, null]);
    expect(requests).toEqual([`${ROUTE}a.png`, `${ROUTE}b.png`]);
    expect(sideFiles.missing.map((entry) => entry.reference)).toEqual(["a.png", "b.png"]);
  });

  it("are asked for up to the limit; the rest are noted as refused", async () => {
    const { requests, sideFiles } = emptyFolder();
    for (let i = 0; i < MAX_SIDE_FILES + 5; i++) {
      await sideFiles.read(`t${i}.png`, SIDE_FILE_KINDS.texture);
    }
    expect(requests.length).toBe(MAX_SIDE_FILES);
    expect(sideFiles.missing.filter((entry) => entry.refused).length).toBe(5);
  });

  it("a name longer than a path is not asked for, and is quoted short", async () => {
    const { requests, sideFiles } = emptyFolder();
    const [part] = await importModel("long.obj", longNameObj(), { sideFiles });
    expect(part.stats.faces).toBe(1);
    expect(requests).toEqual([]);
    const [entry] = sideFiles.missing;
    expect(entry).toMatchObject({ kind: "material library", refused: true });
    expect(entry.reference).toBe(quotedReference(`${"n".repeat(4_000_000)}.mtl`));
    expect(entry.reference.length).toBeLessThan(100);
  });
});
