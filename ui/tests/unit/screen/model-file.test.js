import { describe, expect, it } from "vitest";
import { Base64Failure } from "../../../screen/flows/base64-pieces.js";
import { unpackModelFile } from "../../../screen/flows/model-file.js";
import { MISSING_MODEL_FILE_ERROR, UNREADABLE_MODEL_DATA_ERROR } from "../../../texts.js";

// The host's file record as a load takes it: its data is a base64 text, or the bytes (or the
// failure) that the decode on the way made of a long one.
describe("unpackModelFile", () => {
  const decoded = new Uint8Array([0, 1, 2]);

  it.each([
    ["a base64 text", "AAEC"],
    ["bytes decoded on the way, handed over as they are", decoded],
  ])("takes %s", (_, data) => {
    const file = unpackModelFile({ fileName: "a.stl", filePath: "/m/a.stl", data }, "/x.stl");
    expect(file).toEqual({ fileName: "a.stl", bytes: decoded, path: "/m/a.stl" });
    if (data === decoded) expect(file.bytes).toBe(decoded);
  });

  it("names the fallback path when the record has none", () => {
    expect(unpackModelFile({ fileName: "a.stl", data: "" }, "/m/a.stl").path).toBe("/m/a.stl");
  });

  it.each([
    ["data that is no base64", "AA!C", UNREADABLE_MODEL_DATA_ERROR],
    ["a failed decode on the way", new Base64Failure("bad"), UNREADABLE_MODEL_DATA_ERROR],
    ["no data", undefined, MISSING_MODEL_FILE_ERROR],
    ["data of another kind", 42, MISSING_MODEL_FILE_ERROR],
  ])("refuses %s with a message", (_, data, message) => {
    expect(() => unpackModelFile({ fileName: "a.stl", data }, "")).toThrow(message);
  });

  it("keeps the engine's own message when memory ran out", () => {
    const outOfMemory = new RangeError("Out of memory");
    expect(() => unpackModelFile({ fileName: "a.stl", data: outOfMemory }, "")).toThrow(
      outOfMemory,
    );
  });
});
