// Reads the attributes of one empty tag in the bytes, in any layout the XML parser reads the same.
import {
  APOSTROPHE,
  EQUALS,
  GT,
  QUOTE,
  SLASH,
  isNameByte,
  isNameStart,
  isPlainValueByte,
  isSpace,
  latin1,
  skipSpace,
} from "./xml-bytes.js";

// Reads the attributes of an empty tag whose name ends at `at`, through its "/>": the value of
// each attribute that `slotOf` knows goes to tag.starts/ends (-1 when absent). Returns the
// position after the tag, or -1 for anything but a well-formed tag of plain attribute values.
export function readEmptyTag(bytes, at, slotOf, prefixes, tag) {
  const { starts, ends, others } = tag;
  starts.fill(-1);
  others.length = 0;
  for (;;) {
    const spaced = isSpace(bytes[at]);
    at = skipSpace(bytes, at);
    const byte = bytes[at];
    if (byte === SLASH) return bytes[at + 1] === GT ? at + 2 : -1;
    if (!spaced || !isNameStart(byte)) return -1;
    const nameStart = at;
    while (isNameByte(bytes[at])) at++;
    const nameEnd = at;
    at = skipSpace(bytes, at);
    if (bytes[at] !== EQUALS) return -1;
    at = skipSpace(bytes, at + 1);
    const quote = bytes[at];
    if (quote !== QUOTE && quote !== APOSTROPHE) return -1;
    const valueStart = ++at;
    for (;;) {
      const value = bytes[at];
      if (value === quote) break;
      if (!isPlainValueByte(value)) return -1;
      at++;
    }
    const slot = slotOf(bytes, nameStart, nameEnd - nameStart);
    if (slot >= 0) {
      if (starts[slot] >= 0) return -1;
      starts[slot] = valueStart;
      ends[slot] = at;
    } else if (!acceptOther(bytes, nameStart, nameEnd, prefixes, others)) {
      return -1;
    }
    at++;
  }
}

// An attribute the lists do not use: its name must be unprefixed or use a prefix bound on the
// root, and appear once (by local name, which is stricter than the parser).
function acceptOther(bytes, start, end, prefixes, others) {
  const name = latin1(bytes, start, end);
  const parts = name.split(":");
  if (parts.length > 2 || parts.some((part) => part === "")) return false;
  if (parts.length === 2 && !prefixes.has(parts[0])) return false;
  if (parts[0] === "xmlns" || (parts.length === 2 && parts[0] === "xml")) return false;
  const local = parts[parts.length - 1];
  if (others.includes(local)) return false;
  others.push(local);
  return true;
}
