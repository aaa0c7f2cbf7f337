// Unzips a package in memory against a budget of unzipped bytes. The entries come out as the
// zip library's own unzip gives them (same names, order, errors and zip64 handling), but each
// entry is inflated in slices and the running total is checked after every slice, so an entry
// that lies about its size or inflates a thousandfold is stopped long before it fills memory.

// Compressed bytes handed to the inflater at a time: deflate turns one slice into at most about
// a thousand times its size, which bounds how far the total can pass the budget before the
// check sees it.
const SLICE_BYTES = 16 * 1024;

const END_OF_DIRECTORY = 0x06054b50;
const ZIP64_END_OF_DIRECTORY = 0x06064b50;
const NO_SIZE = 0xffffffff;
const DIRECTORY_ENTRY_BYTES = 46;

// `zip` is the zip library (its Inflate and strFromU8); `onOverBudget` makes the error thrown
// when the entries, or the sizes they declare, pass `budget` bytes, and `onOverDeclared` the one
// thrown for an entry that inflates to more than it declares.
export function unzipWithinBudget(zip, bytes, budget, onOverBudget, onOverDeclared = onOverBudget) {
  const files = {};
  for (const entry of budgetedEntries(zip, bytes, budget, onOverBudget, onOverDeclared)) {
    files[entry.name] = entry.stored ?? inflateWithinBudget(zip, entry.data, entry.spend);
  }
  return files;
}

// The same, with the engine's own inflater where it has one: several times faster than the zip
// library's in JavaScript. An entry that the engine's inflater fails on, or that does not come out
// at the size it declares, is inflated again by the zip library, so that such an entry ends as it
// always did (the library's error, or its result).
export async function unzipWithinBudgetNatively(
  zip,
  bytes,
  budget,
  onOverBudget,
  onOverDeclared = onOverBudget,
) {
  const files = {};
  for (const entry of budgetedEntries(zip, bytes, budget, onOverBudget, onOverDeclared)) {
    files[entry.name] = entry.stored ?? (await inflateNatively(zip, entry));
  }
  return files;
}

// The entries in archive order, each as { name, stored } or as { name, data, spend, giveBack }
// for one to inflate: `spend(length)` counts inflated bytes against the entry's declared size and
// the budget, throwing the refusal, and `giveBack()` returns what an attempt spent. An entry in
// an unknown method throws when its turn comes.
function* budgetedEntries(zip, bytes, budget, onOverBudget, onOverDeclared) {
  const entries = readDirectory(zip, bytes);
  // The declared sizes must fit as well as the real ones: a reader that trusts them would
  // allocate what they say.
  const declared = entries.reduce((sum, entry) => sum + entry.declaredSize, 0);
  if (declared > budget) throw onOverBudget();

  let total = 0;
  const spendTotal = (length) => {
    total += length;
    if (total > budget) throw onOverBudget();
  };
  for (const entry of entries) {
    const start = dataStart(bytes, entry.headerOffset);
    const data = bytes.subarray(start, start + entry.compressedSize);
    if (entry.method === 0) {
      spendTotal(data.length);
      yield { name: entry.name, stored: data.slice() };
    } else if (entry.method === 8) {
      // Every zip writer records the true size, and the parser's own unzip cuts an entry at it:
      // more is no honest entry, and stopping there spares inflating a bomb up to the budget.
      let inflated = 0;
      yield {
        name: entry.name,
        data,
        declaredSize: entry.declaredSize,
        spend: (length) => {
          inflated += length;
          if (inflated > entry.declaredSize) throw onOverDeclared();
          spendTotal(length);
        },
        giveBack: () => {
          total -= inflated;
          inflated = 0;
        },
      };
    } else {
      throw new Error(`unknown compression type ${entry.method}`);
    }
  }
}

// Inflates an entry with the engine's DecompressionStream, handing it one slice at a time so that
// the budget is checked as often as with the zip library.
async function inflateNatively(zip, entry) {
  if (typeof DecompressionStream !== "function") {
    return inflateWithinBudget(zip, entry.data, entry.spend);
  }
  const stream = new DecompressionStream("deflate-raw");
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const feeding = feedSlices(writer, entry.data);
  feeding.catch(() => {});
  const chunks = [];
  let failed = false;
  for (;;) {
    let read;
    try {
      read = await reader.read();
    } catch {
      failed = true;
      break;
    }
    if (read.done) break;
    try {
      entry.spend(read.value.length);
    } catch (refusal) {
      reader.cancel().catch(() => {});
      throw refusal;
    }
    chunks.push(read.value);
  }
  const length = chunks.reduce((sum, chunk) => sum + chunk.length, 0);
  if (failed || length !== entry.declaredSize) {
    entry.giveBack();
    return inflateWithinBudget(zip, entry.data, entry.spend);
  }
  return joinChunks(chunks);
}

async function feedSlices(writer, data) {
  for (let offset = 0; offset < data.length; offset += SLICE_BYTES) {
    await writer.write(data.subarray(offset, Math.min(offset + SLICE_BYTES, data.length)));
  }
  await writer.close();
}

function inflateWithinBudget(zip, data, spend) {
  const chunks = [];
  const inflater = new zip.Inflate((chunk) => {
    spend(chunk.length);
    chunks.push(chunk);
  });
  if (data.length === 0) inflater.push(data, true);
  for (let offset = 0; offset < data.length; offset += SLICE_BYTES) {
    const end = Math.min(offset + SLICE_BYTES, data.length);
    inflater.push(data.subarray(offset, end), end === data.length);
  }
  return joinChunks(chunks);
}

function joinChunks(chunks) {
  if (chunks.length === 1) return chunks[0];
  const joined = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
  let offset = 0;
  for (const chunk of chunks) {
    joined.set(chunk, offset);
    offset += chunk.length;
  }
  return joined;
}

// The central directory's entries, read the way the zip library's unzipSync reads them.
function readDirectory(zip, bytes) {
  let end = bytes.length - 22;
  for (; uint32(bytes, end) !== END_OF_DIRECTORY; --end) {
    if (end <= 0 || bytes.length - end > 65558) throw new Error("invalid zip data");
  }
  let count = uint16(bytes, end + 8);
  if (count === 0) return [];
  let offset = uint32(bytes, end + 16);
  let zip64 = offset === NO_SIZE || count === 0xffff;
  if (zip64) {
    const zip64End = uint32(bytes, end - 12);
    zip64 = uint32(bytes, zip64End) === ZIP64_END_OF_DIRECTORY;
    if (zip64) {
      count = uint32(bytes, zip64End + 32);
      offset = uint32(bytes, zip64End + 48);
    }
  }
  // Every entry of the directory takes its fixed 46 bytes at least: a count or an offset past
  // the bytes would have this read zeros past the end, billions of times for a zip64 count.
  if (offset + count * DIRECTORY_ENTRY_BYTES > bytes.length) throw new Error("invalid zip data");
  const entries = [];
  for (let i = 0; i < count; i++) {
    if (offset + DIRECTORY_ENTRY_BYTES > bytes.length) throw new Error("invalid zip data");
    const nameLength = uint16(bytes, offset + 28);
    const latin1 = !(uint16(bytes, offset + 8) & 2048);
    const name = zip.strFromU8(bytes.subarray(offset + 46, offset + 46 + nameLength), latin1);
    const extra = offset + 46 + nameLength;
    let compressedSize = uint32(bytes, offset + 20);
    let declaredSize = uint32(bytes, offset + 24);
    let headerOffset = uint32(bytes, offset + 42);
    if (zip64 && compressedSize === NO_SIZE) {
      // The zip64 field is looked for among the entry's own extra fields only.
      const extraEnd = Math.min(extra + uint16(bytes, offset + 30), bytes.length);
      let field = extra;
      while (field + 4 <= extraEnd && uint16(bytes, field) !== 1) {
        field += 4 + uint16(bytes, field + 2);
      }
      if (field + 4 > extraEnd) throw new Error("invalid zip data");
      compressedSize = uint64(bytes, field + 12);
      declaredSize = uint64(bytes, field + 4);
      headerOffset = uint64(bytes, field + 20);
    }
    entries.push({
      name,
      method: uint16(bytes, offset + 10),
      compressedSize,
      declaredSize,
      headerOffset,
    });
    offset = extra + uint16(bytes, offset + 30) + uint16(bytes, offset + 32);
  }
  return entries;
}

function dataStart(bytes, headerOffset) {
  return headerOffset + 30 + uint16(bytes, headerOffset + 26) + uint16(bytes, headerOffset + 28);
}

const uint16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
const uint32 = (bytes, at) =>
  (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
const uint64 = (bytes, at) => uint32(bytes, at) + uint32(bytes, at + 4) * 4294967296;
