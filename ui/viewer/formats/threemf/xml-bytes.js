// Byte-level reading of XML text: the byte values the scans compare against, and the tests of
// names, spaces and attribute values the mesh lists are read with.
export const LT = 0x3c;
export const GT = 0x3e;
export const SLASH = 0x2f;
export const EQUALS = 0x3d;
export const QUOTE = 0x22;
export const APOSTROPHE = 0x27;
const AMPERSAND = 0x26;
export const COLON = 0x3a;
export const MINUS = 0x2d;
export const PLUS = 0x2b;
export const DOT = 0x2e;
export const ZERO = 0x30;
export const NINE = 0x39;

export const SPACE = 0x20;

// Whether `name` starts at `at` and ends there as a tag name does.
export function isNameAt(bytes, at, name) {
  for (let i = 0; i < name.length; i++) if (bytes[at + i] !== name[i]) return false;
  const after = bytes[at + name.length];
  return after === SLASH || after === GT || isSpace(after);
}

export function skipSpace(bytes, at) {
  while (isSpace(bytes[at])) at++;
  return at;
}

export function isSpace(byte) {
  return byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09;
}

export function isNameStart(byte) {
  return (byte >= 0x61 && byte <= 0x7a) || (byte >= 0x41 && byte <= 0x5a) || byte === 0x5f;
}

export function isNameByte(byte) {
  return (
    isNameStart(byte) ||
    (byte >= ZERO && byte <= NINE) ||
    byte === MINUS ||
    byte === DOT ||
    byte === COLON
  );
}

// Characters an attribute value may hold as they are: printable ASCII and white space, with no
// markup or references. Past the end of the bytes this reads undefined, which is no such byte.
export function isPlainValueByte(byte) {
  return (
    (byte >= 0x20 && byte < 0x7f && byte !== LT && byte !== AMPERSAND) ||
    byte === 0x09 ||
    byte === 0x0a ||
    byte === 0x0d ||
    byte === 0x7f
  );
}

export function latin1(bytes, start, end) {
  return String.fromCharCode.apply(null, bytes.subarray(start, end));
}

export function bytesOf(text) {
  return new TextEncoder().encode(text);
}
