// Puts the decode of base64 in pieces within reach of page.evaluate, with the engine's own
// decoders: the plain decode of a whole text and the decode of its pieces into one array.
import { defaultDecodeInto } from "../../../screen/flows/base64-pieces.js";
import { compareWithPlainDecode, decodeInPieces } from "../../shared/base64-pieces-cases.js";

// Varied bytes from a fixed seed.
function noise(length) {
  const bytes = new Uint8Array(length);
  let seed = 12345;
  for (let i = 0; i < length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    bytes[i] = seed >>> 24;
  }
  return bytes;
}

window.testbed = {
  hasNative: typeof Uint8Array.prototype.setFromBase64 === "function",

  compare: () => compareWithPlainDecode((text) => Uint8Array.fromBase64(text), defaultDecodeInto()),

  // A few megabytes in pieces of uneven sizes, none a multiple of four: the same bytes, in an
  // array that owns its whole buffer.
  bigText: (length) => {
    const bytes = noise(length);
    const text = bytes.toBase64();
    const pieces = [];
    for (let at = 0, size = 1; at < text.length; at += size, size = (size * 7 + 3) % 700001) {
      pieces.push(text.slice(at, at + size));
    }
    const decoded = decodeInPieces(pieces, defaultDecodeInto());
    return {
      pieces: pieces.length,
      sameBytes: decoded.length === length && decoded.every((value, i) => value === bytes[i]),
      ownsItsBuffer: decoded.byteOffset === 0 && decoded.buffer.byteLength === length,
    };
  },
};
window.testbedReady = true;
