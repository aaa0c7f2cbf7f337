import { describe, expect, it } from "vitest";
import { paintedPieces, splitTriangle } from "../../../viewer/formats/slicers/paint-decoder.js";

// A right triangle in the XY plane, so that every midpoint is easy to work out by hand.
const A = [0, 0, 0];
const B = [4, 0, 0];
const C = [0, 4, 0];

describe("paint decoder", () => {
  it.each([
    ["0", 0],
    ["4", 1],
    ["8", 2],
    // 0b1100 then the state less 3 in the next code (read from the end of the text).
    ["0C", 3],
    ["DC", 16],
    // 0b1100, then 14, then the state less 17 in two codes, low first: 20 - 17 = 0x03.
    ["03EC", 20],
    ["EEEC", 255],
  ])("reads the unsplit triangle %s as state %i", (text, state) => {
    expect(paintedPieces(A, B, C, text)).toEqual([{ corners: [A, B, C], state }]);
  });

  it("splits one side: the second child comes first in the text", () => {
    // "841" read from the end: 1 = one side split at special side 0, then child 1 in state 1,
    // then child 0 in state 2. The side v1-v2 (B-C) is halved at (2, 2).
    expect(paintedPieces(A, B, C, "841")).toEqual([
      { corners: [[2, 2, 0], C, A], state: 1 },
      { corners: [A, B, [2, 2, 0]], state: 2 },
    ]);
  });

  it("turns the corners to the special side before splitting", () => {
    // Code 5: one split, special side 1, so v0 = B and the halved side is C-A, at (0, 2).
    expect(paintedPieces(A, B, C, "485")).toEqual([
      { corners: [[0, 2, 0], A, B], state: 2 },
      { corners: [B, C, [0, 2, 0]], state: 1 },
    ]);
  });

  it("splits two sides into three children and three into four, recursively", () => {
    // Code 2: two sides at special side 0: children (A, mAB, mAC), (mAB, B, mAC), (B, C, mAC).
    expect(paintedPieces(A, B, C, "4802")).toEqual([
      { corners: [B, C, [0, 2, 0]], state: 0 },
      { corners: [[2, 0, 0], B, [0, 2, 0]], state: 2 },
      { corners: [A, [2, 0, 0], [0, 2, 0]], state: 1 },
    ]);
    // Code 3: all sides; the middle child (last) is itself split into four, all in state 2
    // except its own middle in state 1. Reading: 3, [middle: 3, 4, 8, 8, 8], then the corners
    // in state 0.
    const pieces = paintedPieces(A, B, C, "000888433");
    expect(pieces.map((piece) => piece.state)).toEqual([1, 2, 2, 2, 0, 0, 0]);
    // The middle of the middle (2, 0)-(2, 2)-(0, 2) joins its sides' midpoints.
    expect(pieces[0].corners).toEqual([
      [2, 1, 0],
      [1, 2, 0],
      [1, 1, 0],
    ]);
    expect(pieces.at(-1).corners).toEqual([A, [2, 0, 0], [0, 2, 0]]);
  });

  it("covers the whole triangle with its pieces", () => {
    const area = ([p, q, r]) =>
      Math.abs((q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1])) / 2;
    const pieces = paintedPieces(A, B, C, "000888433");
    expect(pieces.reduce((sum, piece) => sum + area(piece.corners), 0)).toBe(area([A, B, C]));
  });

  it.each([
    ["an empty text", ""],
    ["a character that is no hex digit", "4G"],
    ["a split without its children", "1"],
    ["a split missing its last child", "41"],
    ["a state whose next code is missing", "C"],
    ["a wide state cut short", "3EC"],
    ["a special side of 3", "8D"],
  ])("refuses %s", (_, text) => {
    expect(paintedPieces(A, B, C, text)).toBeNull();
  });

  it("reads lower-case digits as the slicers' upper-case ones", () => {
    expect(paintedPieces(A, B, C, "0c")).toEqual(paintedPieces(A, B, C, "0C"));
  });

  it("halves the sides that the split names", () => {
    expect(splitTriangle([A, B, C], 1, 2)).toEqual([
      [C, A, [2, 0, 0]],
      [[2, 0, 0], B, C],
    ]);
  });
});
