import { afterEach, describe, expect, it, vi } from "vitest";
import { decodeDataUri } from "../../../viewer/formats/gltf/data-uri.js";
import { importModel } from "../../../viewer/formats/import.js";
import {
  dataUri,
  glb,
  gltfText,
  text,
  triangleGltf,
  viewInLargerBuffer,
} from "../../../../testkit/models/models.js";

const TRIANGLE_STATS = { vertices: 3, faces: 1, boundingBox: { x: 2, y: 3, z: 0 } };

afterEach(() => vi.restoreAllMocks());

function glbTriangle(options) {
  const { json, bin } = triangleGltf(options);
  return glb(json, bin);
}

function embeddedGltf(options) {
  const { json, bin } = triangleGltf({ uri: dataUri(triangleGltf().bin), ...options });
  return { bytes: gltfText(json), bin };
}

describe("glTF and GLB", () => {
  it.each([
    ["binary file as .glb", "model.glb", () => glbTriangle()],
    ["binary file saved as .gltf", "model.gltf", () => glbTriangle()],
    ["JSON file with a data: buffer as .gltf", "scene.gltf", () => embeddedGltf().bytes],
    ["JSON file with a data: buffer saved as .glb", "scene.GLB", () => embeddedGltf().bytes],
  ])("reads a %s", async (_, name, build) => {
    const parts = await importModel(name, build());
    expect(parts).toHaveLength(1);
    expect(parts[0].name).toBe(name);
    expect(parts[0].stats).toEqual(TRIANGLE_STATS);
    const meshes = [];
    parts[0].object.traverse((node) => node.isMesh && meshes.push(node));
    expect(meshes.map((mesh) => mesh.parent.name || mesh.name)).toEqual(["triangle"]);
  });

  it("keeps node transforms inside the scene", async () => {
    const [part] = await importModel("moved.glb", glbTriangle({ translation: [5, 0, 0] }));
    expect(part.stats.boundingBox).toEqual({ x: 2, y: 3, z: 0 });
    let world;
    part.object.traverse((node) => {
      if (node.isMesh) world = node.getWorldPosition(node.position.clone());
    });
    expect(world.x).toBe(5);
  });

  it("reads a view into a larger buffer like the bytes on their own", async () => {
    const [part] = await importModel("model.glb", viewInLargerBuffer(glbTriangle()));
    expect(part.stats).toEqual(TRIANGLE_STATS);
  });

  it("decodes percent-encoded data: buffers", async () => {
    const bin = triangleGltf().bin;
    const encoded = [...bin].map((b) => "%" + b.toString(16).padStart(2, "0")).join("");
    const { json } = triangleGltf({ uri: `data:application/octet-stream,${encoded}` });
    const [part] = await importModel("pct.gltf", gltfText(json));
    expect(part.stats).toEqual(TRIANGLE_STATS);
  });

  it("never fetches anything, not even a data: buffer", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    await importModel("scene.gltf", embeddedGltf().bytes);
    await expect(
      importModel("scene.gltf", gltfText(triangleGltf({ uri: "scene.bin" }).json)),
    ).rejects.toThrow();
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it.each([
    [
      "a buffer beside the file",
      "scene.bin",
      'THREE.GLTFLoader: Failed to load buffer "scene.bin".',
    ],
    [
      "a buffer in a folder",
      "../bin/a b.bin",
      'THREE.GLTFLoader: Failed to load buffer "../bin/a b.bin".',
    ],
    [
      "an absolute URL",
      "https://example.com/x.bin",
      'THREE.GLTFLoader: Failed to load buffer "https://example.com/x.bin".',
    ],
    ["a blob: URL", "blob:null/1234", 'THREE.GLTFLoader: Failed to load buffer "blob:null/1234".'],
    [
      "a broken data: buffer",
      "data:application/octet-stream;base64,@@@@" + "A".repeat(1000),
      'THREE.GLTFLoader: Failed to load buffer "data:application/octet-stream;base64,…".',
    ],
  ])("refuses %s", async (_, uri, message) => {
    const { json } = triangleGltf({ uri });
    await expect(importModel("scene.gltf", gltfText(json))).rejects.toThrow(new Error(message));
  });

  it.each([
    [
      "a glTF 1.0 file",
      () => gltfText({ asset: { version: "1.0" }, scenes: {} }),
      "THREE.GLTFLoader: Unsupported asset. glTF versions >=2.0 are supported.",
    ],
    [
      // The meshopt decoder reads the view and finds no meshopt data in it.
      "a file whose meshopt-compressed view holds plain floats",
      () => {
        const { json, bin } = triangleGltf();
        json.extensionsUsed = ["EXT_meshopt_compression"];
        json.extensionsRequired = ["EXT_meshopt_compression"];
        json.bufferViews[0].extensions = {
          EXT_meshopt_compression: {
            buffer: 0,
            byteLength: 36,
            byteStride: 12,
            count: 3,
            mode: "ATTRIBUTES",
          },
        };
        return glb(json, bin);
      },
      "Malformed buffer data: -1",
    ],
  ])("rejects %s with the parser's message", async (_, build, message) => {
    await expect(importModel("x.gltf", build())).rejects.toThrow(new Error(message));
  });

  it("reads a file that requires Draco but compresses none of its triangles", async () => {
    const { json, bin } = triangleGltf();
    json.extensionsUsed = ["KHR_draco_mesh_compression"];
    json.extensionsRequired = ["KHR_draco_mesh_compression"];
    const [part] = await importModel("x.glb", glb(json, bin));
    expect(part.stats).toEqual(TRIANGLE_STATS);
  });

  it("reads a file without scenes as an empty part", async () => {
    const [part] = await importModel("bare.gltf", gltfText({ asset: { version: "2.0" } }));
    expect(part.name).toBe("bare.gltf");
    expect(part.stats).toEqual({ vertices: 0, faces: 0, boundingBox: { x: 0, y: 0, z: 0 } });
  });

  it("rejects text that is not JSON with the parser's error", async () => {
    await expect(importModel("x.gltf", text("not json"))).rejects.toThrow(SyntaxError);
  });

  it("rejects a truncated binary file", async () => {
    const bytes = glbTriangle().subarray(0, 40);
    await expect(importModel("cut.glb", bytes)).rejects.toThrow();
  });
});

describe("decodeDataUri", () => {
  it.each([
    ["data:;base64,AAEC/w==", [0, 1, 2, 255]],
    ["data:application/octet-stream;BASE64,AQ", [1]],
    ["data:,a%20b%ff%zz", [0x61, 0x20, 0x62, 0xff, 0x25, 0x7a, 0x7a]],
    ["data:text/plain,é", [0xc3, 0xa9]],
    ["data:,", []],
  ])("%s", (uri, bytes) => {
    expect([...decodeDataUri(uri)]).toEqual(bytes);
  });

  it.each([["data:no-comma"], ["data:;base64,@@"]])("refuses %s", (uri) => {
    expect(decodeDataUri(uri)).toBeNull();
  });
});
