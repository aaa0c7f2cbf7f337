// Decodes the colour painting that slicers store per triangle of a 3MF mesh ("paint_color" in
// Bambu Studio and OrcaSlicer, "slic3rpe:mmu_segmentation" in PrusaSlicer). Each painted
// triangle carries a hex text that describes a tree: the triangle is split into two, three or
// four children by the midpoints of its sides, those again, down to leaves that each hold one
// state (0 for "not painted", n for filament n).
//
// The text is a stream of 4-bit codes written back to front: its last hex digit is the first
// code. A code's low two bits give the number of split sides (0 for a leaf); for a split
// triangle the high two bits name its special side, and its children follow, last child first,
// each in full before the next. A leaf's high two bits are its state when below 3; the value 3
// means the state follows in the next code (state - 3), or, when that code is 14, in the two
// codes after it (low digit first, state - 17).

const SPECIAL_STATE = 3;
const WIDE_STATE = 14;

// The leaves of the triangle with corners `a`, `b`, `c` (arrays of three numbers) as painted by
// `text`: a list of { corners: [p, q, r], state }, in the order the text holds them. Returns null
// when the text is not a whole, well-formed tree, so that the caller can show the triangle
// unpainted rather than guess.
export function paintedPieces(a, b, c, text) {
  const codes = codesOf(text);
  if (codes === null) return null;
  let at = 0;
  const next = () => (at < codes.length ? codes[at++] : -1);
  const pieces = [];
  // Triangles still to be read, the next one on top. A child is read in full before its next
  // sibling, so the stack holds at most three per level.
  const pending = [[a, b, c]];
  while (pending.length > 0) {
    const corners = pending.pop();
    const code = next();
    if (code < 0) return null;
    const sides = code & 0b11;
    if (sides === 0) {
      const state = leafState(code >> 2, next);
      if (state < 0) return null;
      pieces.push({ corners, state });
      continue;
    }
    const special = code >> 2;
    if (special > 2) return null;
    // The last child is read first: the stack takes them in their own order.
    pending.push(...splitTriangle(corners, sides, special));
  }
  return pieces;
}

function leafState(low, next) {
  if (low < SPECIAL_STATE) return low;
  const extra = next();
  if (extra < 0) return -1;
  if (extra !== WIDE_STATE) return extra + 3;
  const lowDigit = next();
  const highDigit = next();
  if (lowDigit < 0 || highDigit < 0) return -1;
  return (lowDigit | (highDigit << 4)) + 17;
}

// The codes of `text` in reading order, or null when it holds anything but hex digits.
function codesOf(text) {
  if (typeof text !== "string" || text.length === 0) return null;
  const codes = new Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const value = hexValue(text.charCodeAt(text.length - 1 - i));
    if (value < 0) return null;
    codes[i] = value;
  }
  return codes;
}

function hexValue(code) {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  if (code >= 0x41 && code <= 0x46) return code - 0x37;
  if (code >= 0x61 && code <= 0x66) return code - 0x57;
  return -1;
}

// The children of a split triangle, in the slicers' order. The corners are first turned so that
// the special side's corner comes first (v0); then one split halves the side v1-v2, two splits
// halve the sides at v0, and three halve all sides and add the middle triangle last.
export function splitTriangle(corners, sides, special) {
  const v0 = corners[special];
  const v1 = corners[(special + 1) % 3];
  const v2 = corners[(special + 2) % 3];
  if (sides === 1) {
    const m12 = midpoint(v1, v2);
    return [
      [v0, v1, m12],
      [m12, v2, v0],
    ];
  }
  if (sides === 2) {
    const m01 = midpoint(v0, v1);
    const m02 = midpoint(v0, v2);
    return [
      [v0, m01, m02],
      [m01, v1, m02],
      [v1, v2, m02],
    ];
  }
  const m01 = midpoint(v0, v1);
  const m12 = midpoint(v1, v2);
  const m20 = midpoint(v2, v0);
  return [
    [v0, m01, m20],
    [m01, v1, m12],
    [m12, v2, m20],
    [m01, m12, m20],
  ];
}

function midpoint(p, q) {
  return [(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2];
}
