// The reads of a model file from the host for the screen's loads: each asks its command with the
// load's signal, passes on how much of the answer has come, and unpacks the record.
import { markStage } from "../load-marks.js";
import { unpackModelFile } from "../model-file.js";

// The file at `path`, named by a second launch.
export const readFromPath = (host, path, onProgress) => async (signal) => {
  const record = await host.invoke("read_model_path", { filePath: path }, { signal, onProgress });
  markStage("answer");
  return unpackModelFile(record, path);
};

// The file the user picks in the open dialog, or null when the dialog was cancelled.
export const readFromDialog = (host, onProgress) => async (signal) => {
  const record = await host.invoke("open_model_file", {}, { signal, onProgress });
  return record == null ? null : unpackModelFile(record, "");
};

// The launch file's record, which the host handed over before the load began. Its base64 text
// is as big as the file and a third: it is let go once decoded.
export function readRecordOnce(record) {
  return async () => {
    const taken = record;
    record = null;
    return unpackModelFile(taken, "");
  };
}
