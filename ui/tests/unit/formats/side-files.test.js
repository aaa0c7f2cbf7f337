// @vitest-environment jsdom
// Side files of glTF and OBJ models: which requests the page makes for them, what it does with
// the host's answers, and how the status line reports the files that could not be had.
import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import { missingBufferMessage, outsideBufferMessage } from "../../../viewer/messages.js";
import { SIDE_FILE_KINDS, createSideFiles } from "../../../viewer/formats/side-files.js";
import { readyStatus } from "../../../texts.js";
import { text } from "../../../../testkit/models/models.js";
import { objWithMaterials, separateGltf } from "../../../../testkit/models/side-files.js";

const ROUTE = "/.well-known/vorn-side/0123/";

// Answers as the host does: the folder's files, 403 for references that leave it (decided here
// by the same rule as the host's, roughly), 404 for the rest. Records every request.
function fakeFolder(files) {
  const requests = [];
  const fetcher = async (url) => {
    requests.push(url);
    const reference = decodeURIComponent(url.slice(ROUTE.length));
    if (reference.startsWith("/") || reference.split("/").includes("..")) {
      return new Response("The reference leads out of the model's folder.", { status: 403 });
    }
    if (!(reference in files))
      return new Response("No such file beside the model.", { status: 404 });
    return new Response(files[reference]);
  };
  return { requests, sideFiles: createSideFiles(ROUTE, { fetcher }) };
}

const materialsOf = (parts) => {
  const found = [];
  parts[0].object.traverse((node) => {
    if (node.isMesh) found.push(...[node.material].flat());
  });
  return found;
};

describe("the side-file reader", () => {
  it("asks for each reference as one step under the route, once decoded when it is a URI", async () => {
    const { requests, sideFiles } = fakeFolder({
      "my texture.png": text("x"),
      "a/b.bin": text("y"),
    });
    await sideFiles.read("my%20texture.png", SIDE_FILE_KINDS.texture, { isUri: true });
    await sideFiles.read("a/b.bin", SIDE_FILE_KINDS.buffer);
    await sideFiles.read("../../secret.bin", SIDE_FILE_KINDS.buffer);
    await sideFiles.read("100%.png", SIDE_FILE_KINDS.texture, { isUri: true });
    expect(requests).toEqual([
      `${ROUTE}my%20texture.png`,
      `${ROUTE}a%2Fb.bin`,
      `${ROUTE}..%2F..%2Fsecret.bin`,
      `${ROUTE}100%25.png`,
    ]);
    expect(sideFiles.missing).toEqual([
      {
        kind: "buffer",
        reference: "../../secret.bin",
        refused: true,
        reason: "The reference leads out of the model's folder.",
      },
      {
        kind: "texture",
        reference: "100%.png",
        refused: false,
        reason: "No such file beside the model.",
      },
    ]);
  });

  it("notes a file once however often it is asked for", async () => {
    const { sideFiles } = fakeFolder({});
    await sideFiles.read("gone.png", SIDE_FILE_KINDS.texture);
    await sideFiles.read("gone.png", SIDE_FILE_KINDS.texture);
    expect(sideFiles.missing).toHaveLength(1);
  });
});

describe("a glTF whose buffer is a side file", () => {
  // The texture is left out of these folders: jsdom loads no images.
  const quad = (options) => {
    const files = separateGltf(options);
    return { gltf: files["scene.gltf"], files };
  };

  it("loads the buffer from the model's folder", async () => {
    const { gltf, files } = quad({ imageUri: "missing.png" });
    const { requests, sideFiles } = fakeFolder({ "scene.bin": files["scene.bin"] });
    const parts = await importModel("scene.gltf", gltf, { sideFiles });
    expect(parts[0].stats).toEqual({ vertices: 4, faces: 2, boundingBox: { x: 2, y: 1, z: 0 } });
    expect(requests).toEqual([`${ROUTE}scene.bin`, `${ROUTE}missing.png`]);
    expect(sideFiles.missing.map((entry) => [entry.kind, entry.reference])).toEqual([
      ["texture", "missing.png"],
    ]);
    expect(materialsOf(parts)[0].map).toBeNull();
  });

  it.for([
    ["missing", "scene.bin", {}, missingBufferMessage("scene.bin")],
    [
      "above the folder",
      "../../secret.bin",
      { "secret.bin": new Uint8Array(92) },
      outsideBufferMessage("../../secret.bin"),
    ],
    ["absolute", "/etc/passwd", {}, outsideBufferMessage("/etc/passwd")],
  ])("fails with a clear message when the buffer is %s", async ([, bufferUri, files, message]) => {
    const { gltf } = quad({ bufferUri, imageUri: "data:image/png;base64,AAAA" });
    const { sideFiles } = fakeFolder(files);
    await expect(importModel("scene.gltf", gltf, { sideFiles })).rejects.toThrow(message);
  });

  it("without a route asks for nothing and fails with the parser's message", async () => {
    const { gltf } = quad();
    await expect(importModel("scene.gltf", gltf)).rejects.toThrow(
      'THREE.GLTFLoader: Failed to load buffer "scene.bin".',
    );
  });
});

describe("an OBJ with a material library", () => {
  it("takes colours from the library and leaves off a texture that is missing", async () => {
    const files = objWithMaterials();
    const { sideFiles } = fakeFolder({ "box.mtl": files["box.mtl"] });
    const parts = await importModel("box.obj", files["box.obj"], { sideFiles });
    const [painted, labelled] = materialsOf(parts);
    expect(painted.name).toBe("painted");
    expect(painted.color.getHexString(/* sRGB */)).toBe("dc1e1e");
    expect(labelled.name).toBe("labelled");
    expect(labelled.map).toBeNull();
    expect(sideFiles.missing.map((entry) => [entry.kind, entry.reference])).toEqual([
      ["texture", "label.png"],
    ]);
  });

  it("makes a material half transparent where the library says so", async () => {
    const obj = text("mtllib glass.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl glass\nf 1 2 3\n");
    const { sideFiles } = fakeFolder({ "glass.mtl": text("newmtl glass\nKd 0.5 0.5 1\nd 0.5\n") });
    const [glass] = materialsOf(await importModel("glass.obj", obj, { sideFiles }));
    expect([glass.opacity, glass.transparent]).toEqual([0.5, true]);
  });

  it.for([
    ["the library is missing", {}, [["material library", "box.mtl"]]],
    ["there is no route", null, []],
  ])("keeps the default material when %s", async ([, folder, missing]) => {
    const files = objWithMaterials();
    const reader = folder && fakeFolder(folder);
    const parts = await importModel("box.obj", files["box.obj"], { sideFiles: reader?.sideFiles });
    for (const material of materialsOf(parts)) {
      expect(material.color.getHex()).toBe(0xb7c7d8);
    }
    expect((reader?.sideFiles.missing ?? []).map((entry) => [entry.kind, entry.reference])).toEqual(
      missing,
    );
  });

  it("gives the default material to faces whose material the library lacks", async () => {
    const obj = text("mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl other\nf 1 2 3\n");
    const { sideFiles } = fakeFolder({ "a.mtl": text("newmtl painted\nKd 1 0 0\n") });
    const [material] = materialsOf(await importModel("a.obj", obj, { sideFiles }));
    expect(material.color.getHex()).toBe(0xb7c7d8);
  });
});

describe("the status line", () => {
  const entry = (kind, reference) => ({ kind, reference, refused: false, reason: "" });
  it.for([
    [1, [], "Ready"],
    [3, [], "Ready · 3 models"],
    [1, [entry("texture", "wood.png")], "Ready · 1 texture missing (wood.png)"],
    [
      2,
      [entry("texture", "a.png"), entry("material library", "m.mtl"), entry("texture", "b.png")],
      "Ready · 2 models · 2 textures missing (a.png, b.png) · 1 material library missing (m.mtl)",
    ],
    [
      1,
      ["a", "b", "c", "d"].map((name) => entry("texture", `${name}.png`)),
      "Ready · 4 textures missing (a.png, b.png, c.png, …)",
    ],
  ])("with %i models and %j missing reads %s", ([models, missing, status]) => {
    expect(readyStatus(models, missing)).toBe(status);
  });
});
