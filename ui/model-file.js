import { decodeBase64 } from "./format.js";
import { MISSING_MODEL_FILE_ERROR } from "./texts.js";

// Unpacks the host's file record into what a load needs; `fallbackPath` stands in when the record
// carries no path. A record without a name or data is refused with a message, not a crash later.
export function unpackModelFile(record, fallbackPath) {
  if (typeof record?.fileName !== "string" || typeof record?.data !== "string") {
    throw new Error(MISSING_MODEL_FILE_ERROR);
  }
  return {
    fileName: record.fileName,
    bytes: decodeBase64(record.data),
    path: typeof record.filePath === "string" ? record.filePath : fallbackPath,
  };
}
