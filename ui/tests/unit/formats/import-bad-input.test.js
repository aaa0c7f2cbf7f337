import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import { noise, text } from "../../../../testkit/models/models.js";

const INPUTS = [
  ["noise", noise(4096, 7)],
  ["empty", new Uint8Array(0)],
  ["text", text("hello world\n")],
  ["ply header only", text("ply\nformat ascii 1.0\nend_header\n")],
  ["glb magic only", text("glTF")],
];

describe("bad input", () => {
  it.each(
    ["stl", "ply", "obj", "gltf", "glb", "3mf"].flatMap((extension) =>
      INPUTS.map(([label, bytes]) => [extension, label, bytes]),
    ),
  )(".%s from %s settles with parts or an error message", async (extension, _, bytes) => {
    const outcome = await importModel(`bad.${extension}`, bytes).then(
      (parts) => ({ parts }),
      (error) => ({ error }),
    );
    if (outcome.error) {
      // Parsers raise errors of Node's realm under jsdom, so check the shape, not the class.
      expect(outcome.error.message).toMatch(/\S/);
    } else {
      expect(outcome.parts.length).toBeGreaterThan(0);
    }
  });
});
