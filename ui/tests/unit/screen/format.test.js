import { describe, expect, it } from "vitest";
import {
  decodeBase64,
  decodeBase64WithAtob,
  formatCount,
  formatLength,
  formatSize,
} from "../../../format.js";

// The engine's own decoder where it has one, else atob and a loop: both must give the same bytes.
const decoders = [
  ["atob and a loop", (text) => decodeBase64(text, undefined)],
  ["the default", (text) => decodeBase64(text)],
];

describe.each(decoders)("decodeBase64 through %s", (_, decodeBase64) => {
  it.each([
    ["", []],
    ["AA==", [0]],
    ["/w==", [255]],
    ["AAEC", [0, 1, 2]],
    ["c29saWQ=", [...Buffer.from("solid")]],
  ])("decodes %j", (text, bytes) => {
    const decoded = decodeBase64(text);
    expect(decoded).toBeInstanceOf(Uint8Array);
    expect([...decoded]).toEqual(bytes);
  });

  it("gives back every byte value, one byte each", () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    const decoded = decodeBase64(Buffer.from(all).toString("base64"));
    expect(decoded.length).toBe(256);
    expect(decoded).toEqual(all);
  });

  it("refuses text that is not base64", () => {
    expect(() => decodeBase64("not base64!")).toThrow();
  });
});

describe("decodeBase64's choice of decoder", () => {
  it("hands the text to the engine's native decoder when there is one", () => {
    const seen = [];
    const native = function (text) {
      seen.push([this, text]);
      return new Uint8Array([7]);
    };
    expect([...decodeBase64("Bw==", native)]).toEqual([7]);
    expect(seen).toEqual([[Uint8Array, "Bw=="]]);
  });

  it("falls back to atob when the engine has none", () => {
    expect(decodeBase64("AAEC", undefined)).toEqual(decodeBase64WithAtob("AAEC"));
  });
});

describe("formatCount", () => {
  it.each([
    [0, "0"],
    [36, "36"],
    [999, "999"],
    [1000, "1,000"],
    [1234567, "1,234,567"],
  ])("shows %d as %s under en-US", (value, text) => {
    expect(formatCount(value, "en-US")).toBe(text);
  });

  it("uses the locale's own grouping separator", () => {
    expect(formatCount(1234567, "de-DE")).toBe("1.234.567");
  });
});

describe("formatLength", () => {
  it.each([
    [3.8, "3.800"],
    [12.5, "12.500"],
    [0.25, "0.250"],
    [0, "0.000"],
    [10, "10.000"],
    [1234567.5, "1234567.500"],
    [0.0004, "0.000"],
  ])("shows %d as %s", (value, text) => {
    expect(formatLength(value)).toBe(text);
  });
});

// The host's size_text reads the same for these (memory_budget_test.cpp).
describe("formatSize", () => {
  it.each([
    [0, "0 bytes"],
    [1, "1 byte"],
    [999, "999 bytes"],
    [1000, "1.0 KB"],
    [2345, "2.3 KB"],
    [999949, "999.9 KB"],
    [999950, "1.0 MB"],
    [16 * 1024 * 1024, "16.8 MB"],
    [612345678, "612.3 MB"],
    [1500000000, "1.5 GB"],
    [24000000000000, "24.0 TB"],
    [24000000000000000, "24000.0 TB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});
