// Turns a base64 text that comes in pieces into its bytes while it comes: each piece is decoded
// into the final array as it arrives and can be let go at once, so that the whole text is never
// held, nor joined into one string. The text's length and its last characters are known before
// its first piece (they hold the padding), so the array is made once at its exact size: a buffer
// made bigger and cut down later would cost a second copy of the file.
import { freeBuffer } from "../../viewer/free-memory.js";

// What a decode ends in when the text is no base64 of the size it was announced with: a value, not
// a throw, so that it reaches whoever asked for the bytes.
export class Base64Failure extends Error {
  name = "Base64Failure";
}

// `size` is {length, ending}: the whole text's length and its last few characters.
// `decodeInto(target, text, isLast)` decodes the whole four-character groups of `text` into
// `target` (all of `text` when `isLast`) and returns {read, written}; it throws on a character
// outside the alphabet.
export function decodeBase64Pieces(size, decodeInto = defaultDecodeInto()) {
  let bytes = null;
  let written = 0;
  let received = 0;
  // Characters of a group that a piece left unfinished; the next piece completes it.
  let carry = "";
  let failure = null;

  function fail(reason) {
    // Running out of memory keeps its own failure (by name: it may come from another realm).
    failure ??= reason?.name === "RangeError" ? reason : new Base64Failure(String(reason));
    release();
  }

  function release() {
    if (bytes) freeBuffer(bytes.buffer);
    bytes = null;
    carry = "";
  }

  function decode(text, isLast) {
    const { read, written: count } = decodeInto(bytes.subarray(written), text, isLast);
    written += count;
    carry = text.slice(read);
  }

  try {
    const count = byteLength(size);
    if (!(count >= 0)) throw "the text's length is no count";
    bytes = new Uint8Array(count);
  } catch (reason) {
    fail(reason);
  }

  return {
    add(piece) {
      if (failure) return;
      try {
        received += piece.length;
        if (received > size.length) throw "the text is longer than announced";
        decode(carry + piece, false);
        // A whole group left over means the array is full before the text ends.
        if (carry.length >= 4) throw "the text holds more bytes than announced";
      } catch (reason) {
        fail(reason);
      }
    },

    // The bytes, or a Base64Failure: the text was no base64 of the announced length and ending.
    finish() {
      if (failure) return failure;
      try {
        if (received !== size.length) throw "the text is shorter than announced";
        if (carry) decode(carry, true);
        if (carry || written !== bytes.length) throw "the text does not end as announced";
      } catch (reason) {
        fail(reason);
        return failure;
      }
      const done = bytes;
      bytes = null;
      return done;
    },

    // Lets go of what was decoded so far; nothing more is taken in.
    drop() {
      fail("dropped");
    },
  };
}

// How many bytes a padded or unpadded base64 text of `length` characters ending in `ending` holds.
export function byteLength({ length, ending }) {
  const padding = ending.endsWith("==") ? 2 : ending.endsWith("=") ? 1 : 0;
  return Math.floor(((length - padding) * 3) / 4);
}

// The engine's own decoder where it has one (several times faster than atob and a loop, and
// without a string of one character per byte); otherwise atob.
export function defaultDecodeInto(nativeSet = Uint8Array.prototype.setFromBase64) {
  return typeof nativeSet === "function" ? nativeDecodeInto(nativeSet) : decodeIntoWithAtob;
}

function nativeDecodeInto(nativeSet) {
  return (target, text, isLast) =>
    nativeSet.call(target, text, {
      lastChunkHandling: isLast ? "loose" : "stop-before-partial",
    });
}

// atob takes whole groups only (it would read a group cut by a piece's end as the text's last).
export function decodeIntoWithAtob(target, text, isLast) {
  const read = isLast ? text.length : text.length - (text.length % 4);
  const binary = atob(text.slice(0, read));
  if (binary.length > target.length) throw "the text holds more bytes than announced";
  for (let i = 0; i < binary.length; i++) target[i] = binary.charCodeAt(i);
  return { read, written: binary.length };
}
