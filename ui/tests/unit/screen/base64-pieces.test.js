import { describe, expect, it } from "vitest";
import {
  Base64Failure,
  byteLength,
  decodeBase64Pieces,
  decodeIntoWithAtob,
} from "../../../screen/flows/base64-pieces.js";
import { decodeBase64WithAtob } from "../../../format.js";
import { compareWithPlainDecode, decodeInPieces } from "../../shared/base64-pieces-cases.js";

// Node has no native decoder into an array: here the fallback through atob is compared (the
// engine's own decoder is compared in a browser, in decode.test.js).
describe("decoding base64 in pieces through atob", () => {
  it("gives the plain decode's bytes or refusal for every text cut at every place", () => {
    const { differences, refused, read } = compareWithPlainDecode(
      decodeBase64WithAtob,
      decodeIntoWithAtob,
    );
    expect(differences).toEqual([]);
    expect(refused).toBeGreaterThan(5);
    expect(read).toBeGreaterThan(5);
  });

  it("refuses a text with white space, which the host never sends (the plain decode skips it)", () => {
    expect(decodeInPieces(["AAEC\n", "AwQF"], decodeIntoWithAtob)).toBeInstanceOf(Base64Failure);
  });

  it("decodes a long text in uneven pieces into one array of its exact size", () => {
    const bytes = Uint8Array.from({ length: 30001 }, (_, i) => (i * 7919) % 251);
    const text = Buffer.from(bytes).toString("base64");
    const pieces = [];
    for (let at = 0, size = 1; at < text.length; at += size, size = (size * 3 + 1) % 9001) {
      pieces.push(text.slice(at, at + size));
    }
    const decoded = decodeInPieces(pieces, decodeIntoWithAtob);
    expect(decoded.buffer.byteLength).toBe(bytes.length);
    expect(decoded).toEqual(bytes);
  });
});

describe("decoding base64 in pieces against what was announced", () => {
  const whole = "c29saWQ=";
  it.each([
    ["shorter than announced", { length: 12, ending: "AAA=" }, ["c29s", "aWQ="]],
    ["longer than announced", { length: 4, ending: "aWQ=" }, ["c29s", "aWQ="]],
    ["another padding than announced", { length: 8, ending: "aWQx" }, ["c29s", "aWQ="]],
    ["with more padding announced than sent", { length: 8, ending: "==" }, ["c29s", "aWQ="]],
    ["a length that is no count", { length: -4, ending: "" }, ["c29s"]],
  ])("refuses a text %s", (_, size, pieces) => {
    const reader = decodeBase64Pieces(size, decodeIntoWithAtob);
    for (const piece of pieces) reader.add(piece);
    expect(reader.finish()).toBeInstanceOf(Base64Failure);
  });

  it("sizes the bytes from the length and the ending", () => {
    expect(byteLength({ length: whole.length, ending: whole.slice(-4) })).toBe(5);
    expect(byteLength({ length: 4, ending: "AA==" })).toBe(1);
    expect(byteLength({ length: 3, ending: "AAE" })).toBe(2);
    expect(byteLength({ length: 0, ending: "" })).toBe(0);
  });

  it("keeps a failure: later pieces are not taken in, and the failure is what it ends in", () => {
    const seen = [];
    const decodeInto = (target, text, isLast) => {
      seen.push(text);
      return decodeIntoWithAtob(target, text, isLast);
    };
    const reader = decodeBase64Pieces({ length: 12, ending: "AAEC" }, decodeInto);
    reader.add("AA!C");
    reader.add("AAEC");
    reader.add("AAEC");
    const failure = reader.finish();
    expect(failure).toBeInstanceOf(Base64Failure);
    expect(failure).toBeInstanceOf(Error);
    expect(seen).toEqual(["AA!C"]);
  });

  it("ends in the engine's own failure when the array cannot be made", () => {
    const reader = decodeBase64Pieces({ length: 2 ** 53, ending: "AAAA" }, decodeIntoWithAtob);
    reader.add("AAAA");
    expect(reader.finish().name).toBe("RangeError");
  });

  it("takes nothing more once dropped", () => {
    const reader = decodeBase64Pieces({ length: 8, ending: "AAEC" }, decodeIntoWithAtob);
    reader.add("AAEC");
    reader.drop();
    reader.add("AAEC");
    expect(reader.finish()).toBeInstanceOf(Base64Failure);
  });
});
