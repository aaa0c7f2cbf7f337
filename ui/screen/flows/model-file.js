import { decodeBase64Pieces } from "./base64-pieces.js";
import { keys } from "../../bridge-words.js";
import { decodeBase64 } from "../../format.js";
import { MISSING_MODEL_FILE_ERROR, UNREADABLE_MODEL_DATA_ERROR } from "../../texts.js";
import { isModelRoute, modelRoute } from "../../viewer/model-route.js";

// The argument of the commands that answer a model file (get_launch_model, read_model_path,
// open_model_file) that asks for the route of the file's raw bytes in place of its base64.
export const BY_ROUTE = { [keys.byRoute]: true };

// The options of a command that answers with a file record: its base64 `data`, when long, is
// decoded into bytes piece by piece while it comes, so the whole text is never held.
export function modelFileCall(signal, onProgress) {
  return { signal, onProgress, readText: decodeBase64Pieces };
}

// Unpacks the host's file record into what a load needs; `fallbackPath` stands in when the record
// carries no path. A record without a name or data is refused with a message, not a crash later;
// so is data that is no base64. The data is base64 text, or its bytes when they were decoded on
// the way (or the failure of that decode). A record that names the route of the file's bytes
// instead gives that route as `bytes`, for the viewer to fetch (see viewer/model-route.js).
export function unpackModelFile(record, fallbackPath) {
  const recordPath = record?.[keys.filePath];
  const path = typeof recordPath === "string" ? recordPath : fallbackPath;
  const fileName = record?.[keys.fileName];
  const route = modelRoute(record?.[keys.route], record?.[keys.size]);
  if (typeof fileName === "string" && isModelRoute(route)) {
    return { fileName, bytes: route, path };
  }
  const data = record?.[keys.data];
  const isFailure = data instanceof Error || data?.name === "RangeError";
  const isData = typeof data === "string" || data instanceof Uint8Array || isFailure;
  if (typeof fileName !== "string" || !isData) {
    throw new Error(MISSING_MODEL_FILE_ERROR);
  }
  return {
    fileName,
    bytes: modelBytes(data),
    path,
  };
}

function modelBytes(data) {
  if (data instanceof Uint8Array) return data;
  try {
    if (typeof data !== "string") throw data;
    return decodeBase64(data);
  } catch (failure) {
    // Running out of memory keeps its own message.
    if (failure?.name === "RangeError") throw failure;
    throw new Error(UNREADABLE_MODEL_DATA_ERROR, { cause: failure });
  }
}
