// The XML of an AMF file, plain or zipped. A zipped one is unpacked here within the unzip budget
// the 3MF packages have (the loader's own unzip has none), and its first .amf entry is the model.
import { ModelRefusal, unzipBudget } from "../../limits.js";
import { formatSize } from "../../../format.js";
import { damagedFileMessage } from "../../messages.js";
import { refuseUnsafeXml } from "../xml-check.js";
import { unzipWithinBudget } from "../threemf/unzip.js";

const ZIP_MAGIC = [0x50, 0x4b];

// `zip` is the zip library, loaded by the caller only for a zipped file (see isZipped).
export function amfDocument(buffer, zip) {
  let bytes = new Uint8Array(buffer);
  if (isZipped(buffer)) {
    const budget = unzipBudget(bytes.length);
    const refuse = () =>
      new ModelRefusal(
        `The zipped AMF file unpacks to more than ${formatSize(budget)}, the most this viewer ` +
          `unpacks from a file of ${formatSize(bytes.length)}, so it cannot be shown.`,
      );
    let entries;
    try {
      entries = unzipWithinBudget(zip, bytes, budget, refuse);
    } catch (error) {
      if (error instanceof ModelRefusal) throw error;
      throw new Error(damagedFileMessage("AMF", `its zip does not unpack: ${error.message}`), {
        cause: error,
      });
    }
    const name = Object.keys(entries).find((entry) => /\.amf$/i.test(entry));
    if (!name) throw new Error(damagedFileMessage("AMF", "its zip holds no .amf file"));
    bytes = entries[name];
  }
  refuseUnsafeXml(bytes, "AMF");
  return bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
    ? bytes.buffer
    : bytes.slice().buffer;
}

export function isZipped(buffer) {
  const head = new Uint8Array(buffer, 0, Math.min(2, buffer.byteLength));
  return head.length === 2 && head[0] === ZIP_MAGIC[0] && head[1] === ZIP_MAGIC[1];
}
