import { describe, expect, it } from "vitest";
import { AnimationMixer, Box3 } from "three";
import { read } from "three/examples/jsm/libs/ktx-parse.module.js";
import {
  decodersNeeded,
  gltfJsonOf,
  unreadRequiredExtension,
} from "../../../viewer/formats/gltf/gltf-extensions.js";
import { importModel } from "../../../viewer/formats/import.js";
import { glb, gltfText, text } from "../../../../testkit/models/models.js";
import {
  ktx2Image,
  meshoptGlb,
  skinnedGlb,
  unknownExtensionGlb,
} from "../../../../testkit/models/shipped-gltf.js";

const BOX_STATS = { vertices: 24, faces: 12, boundingBox: { x: 2, y: 2, z: 2 } };
const JSON_OF = { asset: { version: "2.0" }, extensionsUsed: ["KHR_texture_basisu"] };
const bufferOf = (bytes) =>
  bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);

describe("a glTF file's JSON before the parser", () => {
  it.each([
    ["a GLB", glb(JSON_OF, new Uint8Array(4)), JSON_OF],
    ["a glTF text", gltfText(JSON_OF), JSON_OF],
    ["text that is no JSON", text("solid cube"), null],
    ["JSON that is no object", text("42"), null],
    [
      "a GLB whose JSON chunk runs past the file",
      glb(JSON_OF, new Uint8Array(4)).slice(0, 40),
      null,
    ],
  ])("%s", (_, bytes, expected) => {
    expect(gltfJsonOf(bufferOf(bytes))).toEqual(expected);
  });
});

describe("the extensions a file uses", () => {
  it.each([
    [{}, [], null],
    [{ extensionsUsed: ["KHR_draco_mesh_compression"] }, ["draco"], null],
    [
      {
        extensionsUsed: [
          "KHR_texture_basisu",
          "EXT_meshopt_compression",
          "KHR_draco_mesh_compression",
        ],
        extensionsRequired: ["EXT_meshopt_compression"],
      },
      ["draco", "meshopt", "ktx2"],
      null,
    ],
    // Only a required extension stops the file; one merely used is left out by the parser.
    [{ extensionsUsed: ["EXT_unknown"] }, [], null],
    [
      {
        extensionsUsed: ["KHR_mesh_quantization", "EXT_unknown"],
        extensionsRequired: ["KHR_mesh_quantization", "EXT_unknown"],
      },
      [],
      "EXT_unknown",
    ],
    [{ extensionsRequired: "KHR_draco_mesh_compression" }, [], null],
    [{ extensionsRequired: [7, "EXT_texture_webp"] }, [], null],
  ])("%j needs %j and misses %s", (json, decoders, unread) => {
    expect(decodersNeeded(json)).toEqual(decoders);
    expect(unreadRequiredExtension(json)).toBe(unread);
  });
});

describe("compressed glTF in the import", () => {
  it("reads a meshopt GLB with quantized positions", async () => {
    const parts = await importModel("box.glb", await meshoptGlb());
    expect(parts[0].stats).toEqual(BOX_STATS);
  });

  it("names the extension a file requires that the viewer does not read", async () => {
    await expect(importModel("odd.glb", unknownExtensionGlb("EXT_odd"))).rejects.toThrow(
      'The model needs the glTF extension "EXT_odd", which this viewer does not read',
    );
  });

  it("holds a meshopt view's decoded size to the budget of bytes the file does not hold", async () => {
    const json = {
      asset: { version: "2.0" },
      extensionsUsed: ["EXT_meshopt_compression"],
      buffers: [
        { byteLength: 4 },
        { byteLength: 12e9, extensions: { EXT_meshopt_compression: { fallback: true } } },
      ],
      bufferViews: [
        {
          buffer: 1,
          byteLength: 12e9,
          extensions: {
            EXT_meshopt_compression: {
              buffer: 0,
              byteLength: 4,
              byteStride: 12,
              count: 1e9,
              mode: "ATTRIBUTES",
            },
          },
        },
      ],
    };
    await expect(importModel("bomb.glb", glb(json, new Uint8Array(4)))).rejects.toThrow(
      /declares .* of data that it does not hold/,
    );
  });

  it("refuses a meshopt view whose compressed bytes lie past its buffer", async () => {
    const json = {
      asset: { version: "2.0" },
      buffers: [{ byteLength: 4 }],
      bufferViews: [
        {
          buffer: 0,
          byteLength: 12,
          extensions: {
            EXT_meshopt_compression: {
              buffer: 0,
              byteOffset: 2,
              byteLength: 40,
              byteStride: 12,
              count: 1,
            },
          },
        },
      ],
    };
    await expect(importModel("short.glb", glb(json, new Uint8Array(4)))).rejects.toThrow(
      /buffer view/,
    );
  });
});

describe("a skinned model", () => {
  it("is measured in its rest pose, with its animation counted", async () => {
    const [part] = await importModel("rigged.glb", skinnedGlb({ offset: [0, 3, 0] }));
    expect(part.stats).toEqual({ ...BOX_STATS, animations: 1 });
    // Measured once, as the file poses it, the box stays that of the rest pose however far the
    // animation swings the joint: the view is framed in it.
    const mixer = new AnimationMixer(part.object);
    for (const seconds of [0, 0.5]) {
      mixer.clipAction(part.object.animations[0]).play();
      mixer.setTime(seconds);
      part.object.updateMatrixWorld(true);
      const box = new Box3().setFromObject(part.object);
      expect(box.min.toArray()).toEqual([-1, 2, -1]);
      expect(box.max.toArray()).toEqual([1, 4, 1]);
    }
    const joint = part.object.getObjectByName("joint");
    expect(joint.position.x).toBeCloseTo(5, 6);
  });
});

describe("the hand-written KTX2 image", () => {
  it("reads back as one level of RGBA8 sRGB pixels of its colour", () => {
    const container = read(ktx2Image(4, 2, [10, 20, 30]));
    expect(container).toMatchObject({ vkFormat: 43, pixelWidth: 4, pixelHeight: 2, faceCount: 1 });
    expect(container.dataFormatDescriptor[0]).toMatchObject({ colorModel: 1, transferFunction: 2 });
    expect([...container.levels[0].levelData]).toEqual(Array(8).fill([10, 20, 30, 255]).flat());
  });
});
