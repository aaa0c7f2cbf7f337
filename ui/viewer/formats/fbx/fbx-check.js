// Checks a binary FBX file's records before the FBX loader reads them. The loader takes what the
// file declares: it inflates each compressed array with no bound on what it becomes (a few
// kilobytes can inflate to gigabytes), makes every array as long as its count says and reads
// nested records by recursion. Here every record is held to the bytes of the record or file that
// holds it, the nesting to a depth, the arrays' declared sizes to a budget that follows the file's
// size, and each compressed array is inflated in slices that stop at the size it declares.
import { MAX_FBX_DEPTH, fbxArrayBudget, isModelRefusal, refusals } from "../../limits.js";
import { damagedFileMessage } from "../../messages.js";

const MAGIC = "Kaydara FBX Binary  \0";
// The magic, two bytes and the version.
const HEADER_BYTES = 27;
// From version 7500 on, a record's end, property count and property bytes take 64 bits each.
const WIDE_VERSION = 7500;
const SCALAR_BYTES = { C: 1, Y: 2, I: 4, F: 4, L: 8, D: 8 };
const ELEMENT_BYTES = { b: 1, c: 1, i: 4, f: 4, l: 8, d: 8 };
// An array's count, encoding and stored length.
const ARRAY_HEAD_BYTES = 12;
// Compressed bytes handed to the inflater at a time: deflate makes at most about a thousand times
// its input, so a bomb passes its declared size by about 4 MB at most before it is stopped, and a
// 20 MB array is checked in 1.4 times the loader's own inflate (1 KB slices took 3 times).
const SLICE_BYTES = 4096;

export function isBinaryFbx(buffer) {
  const head = new Uint8Array(buffer, 0, Math.min(MAGIC.length, buffer.byteLength));
  return head.length === MAGIC.length && head.every((byte, i) => byte === MAGIC.charCodeAt(i));
}

// Throws the damaged file's message or a refusal; `zip` is the zip library (its Unzlib).
export function checkBinaryFbx(buffer, zip) {
  const bytes = new Uint8Array(buffer);
  for (const array of readRecords(bytes)) inflateWithinDeclared(zip, bytes, array);
}

const damaged = (detail) => new Error(damagedFileMessage("FBX", detail));

// Walks the records as the loader does and returns the compressed arrays, each as { at, start,
// length, declared }: where its property begins, where its bytes begin, how many there are and how
// many they must inflate to.
function readRecords(bytes) {
  if (bytes.length < HEADER_BYTES) throw damaged("it ends inside its header");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const wide = view.getUint32(HEADER_BYTES - 4, true) >= WIDE_VERSION;
  const numberBytes = wide ? 8 : 4;
  const number = (at) =>
    wide
      ? view.getUint32(at, true) + view.getUint32(at + 4, true) * 2 ** 32
      : view.getUint32(at, true);
  const budget = fbxArrayBudget(bytes.length);
  const compressed = [];
  let declared = 0;

  // Reads one property within `end` and returns where the next begins.
  const readProperty = (at, end, record) => {
    const type = String.fromCharCode(bytes[at]);
    const body = at + 1;
    let next;
    if (type in SCALAR_BYTES) next = body + SCALAR_BYTES[type];
    else if (type === "S" || type === "R") {
      if (body + 4 > end) throw propertiesPastEnd(record);
      next = body + 4 + view.getUint32(body, true);
    } else if (type in ELEMENT_BYTES) {
      if (body + ARRAY_HEAD_BYTES > end) throw propertiesPastEnd(record);
      const arrayBytes = view.getUint32(body, true) * ELEMENT_BYTES[type];
      declared += arrayBytes;
      if (declared > budget) throw refusals.fbxArrays(declared, budget, bytes.length);
      const start = body + ARRAY_HEAD_BYTES;
      // The loader inflates every encoding but 0.
      if (view.getUint32(body + 4, true) === 0) next = start + arrayBytes;
      else {
        const length = view.getUint32(body + 8, true);
        next = start + length;
        if (next <= end) compressed.push({ at, start, length, declared: arrayBytes });
      }
    } else {
      throw damaged(`its record at byte ${record} holds a property of an unknown type`);
    }
    if (next > end) throw propertiesPastEnd(record);
    return next;
  };

  // The ends of the records that hold the one read next, innermost last.
  const ends = [];
  let at = HEADER_BYTES;
  for (;;) {
    if (ends.length === 0 && endOfContent(at, bytes.length)) break;
    if (ends.length > 0 && at === ends.at(-1)) {
      ends.pop();
      continue;
    }
    const record = at;
    const enclosing = ends.at(-1) ?? bytes.length;
    const pastEnclosing = () =>
      damaged(
        `its record at byte ${record} runs past the end of ` +
          (ends.length === 0 ? "the file" : "the record that holds it"),
      );
    if (at + 3 * numberBytes + 1 > enclosing) throw pastEnclosing();
    const end = number(at);
    const properties = number(at + numberBytes);
    at += 3 * numberBytes;
    at += 1 + bytes[at];
    if (at > enclosing) throw pastEnclosing();
    // A record that declares no end is the empty one that closes a list of records.
    if (end === 0) continue;
    if (end > enclosing) throw pastEnclosing();
    if (ends.length >= MAX_FBX_DEPTH) throw refusals.fbxDepth();
    for (let i = 0; i < properties; i++) {
      if (at >= end) throw propertiesPastEnd(record);
      at = readProperty(at, end, record);
    }
    if (at > end) throw propertiesPastEnd(record);
    if (at < end) ends.push(end);
  }
  return compressed;
}

const propertiesPastEnd = (record) =>
  damaged(`its record at byte ${record} holds properties past its own end`);

// The loader's own test of where the records end and the file's footer begins: within 176 bytes
// of the end, or 160 once rounded to 16 bytes for a file of whole 16-byte blocks.
function endOfContent(at, size) {
  const footer = 160 + 16;
  if (size % 16 === 0) return Math.floor((at + footer) / 16) * 16 >= size;
  return at + footer >= size;
}

// Inflates a compressed array, keeping nothing of it, and stops as soon as it passes the size its
// count declares.
function inflateWithinDeclared(zip, bytes, array) {
  const data = bytes.subarray(array.start, array.start + array.length);
  let inflated = 0;
  const spend = (length) => {
    inflated += length;
    if (inflated > array.declared) throw refusals.fbxPastDeclared();
  };
  try {
    // An array of one slice inflates at once, to no more than one slice makes: an animated file
    // holds tens of thousands of small arrays, and 20,000 took 0.8 s with a streaming inflater
    // each, 0.1 s so.
    if (data.length <= SLICE_BYTES) spend(zip.unzlibSync(data).length);
    else {
      const inflater = new zip.Unzlib((chunk) => spend(chunk.length));
      for (let offset = 0; offset < data.length; offset += SLICE_BYTES) {
        const end = Math.min(offset + SLICE_BYTES, data.length);
        inflater.push(data.subarray(offset, end), end === data.length);
      }
    }
  } catch (error) {
    if (isModelRefusal(error)) throw error;
    throw damaged(`its array at byte ${array.at} does not inflate: ${error.message}`);
  }
  if (inflated < array.declared) {
    throw damaged(`its array at byte ${array.at} inflates to fewer bytes than it declares`);
  }
}
