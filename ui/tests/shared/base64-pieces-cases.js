// The decode of base64 in pieces against the plain decode of the whole text, over a table of texts
// cut at every place. It runs in Node and inside a browser page alike, so it takes the decoders
// to compare and returns what differs as plain data.
import { decodeBase64Pieces } from "../../screen/flows/base64-pieces.js";

const EVERY_BYTE = Array.from({ length: 256 }, (_, i) => String.fromCharCode(i)).join("");

// [name, text]: the host's padded form, unpadded texts, and texts no decoder may turn into bytes.
export const TEXTS = [
  ["empty", ""],
  ["one byte", "AA=="],
  ["one byte, high bits", "/w=="],
  ["two bytes", "/+8="],
  ["three bytes", "AAEC"],
  ["five bytes", "c29saWQ="],
  ["six bytes", "c29saWRz"],
  ["every byte value", btoa(EVERY_BYTE)],
  ["unpadded, two bytes", "AAE"],
  ["unpadded, one byte", "AA"],
  ["a character outside the alphabet", "AA!C"],
  ["not base64 at all", "not base64!"],
  ["a lone last character", "AAECA"],
  ["a lone character", "A"],
  ["padding in the middle", "AA==AAEC"],
  ["too much padding", "AA==="],
  ["padding alone", "===="],
  ["url-safe characters", "-_-_"],
  ["a character above ASCII", "AAé="],
];

// Every way to cut `text` into two pieces, into three for short texts, and into single
// characters.
export function* cuts(text) {
  for (let i = 0; i <= text.length; i++) yield [text.slice(0, i), text.slice(i)];
  if (text.length <= 12) {
    for (let i = 0; i <= text.length; i++) {
      for (let j = i; j <= text.length; j++) {
        yield [text.slice(0, i), text.slice(i, j), text.slice(j)];
      }
    }
  }
  yield [...text];
}

// The bytes as an array, or "refused" for a failure, whether thrown or returned.
function outcome(decode) {
  try {
    const result = decode();
    return result instanceof Uint8Array ? [...result] : "refused";
  } catch {
    return "refused";
  }
}

// The text decoded from `pieces`, announced with its true length and ending.
export function decodeInPieces(pieces, decodeInto) {
  const text = pieces.join("");
  const reader = decodeBase64Pieces({ length: text.length, ending: text.slice(-4) }, decodeInto);
  for (const piece of pieces) reader.add(piece);
  return reader.finish();
}

// Every cut of every text whose pieces decode otherwise than `plainDecode` decodes the whole
// text; and how many texts each way refused (a table that both ways read all of proves little).
export function compareWithPlainDecode(plainDecode, decodeInto) {
  const differences = [];
  let refused = 0;
  for (const [name, text] of TEXTS) {
    const plain = outcome(() => plainDecode(text));
    if (plain === "refused") refused++;
    for (const pieces of cuts(text)) {
      const inPieces = outcome(() => decodeInPieces(pieces, decodeInto));
      if (JSON.stringify(inPieces) !== JSON.stringify(plain)) {
        differences.push({ name, pieces, plain, inPieces });
      }
    }
  }
  return { differences, refused, read: TEXTS.length - refused };
}
