// Why a model file that parsed cannot be shown, in the words the status line uses.

export const NON_NUMERIC_COORDINATES_MESSAGE =
  "The model holds coordinates that are not numbers, so it cannot be shown.";

export const MISSING_VERTEX_MESSAGE =
  "The model has a face that names a vertex the file does not hold, so it cannot be shown.";

export const missingBufferMessage = (reference) =>
  `The model's data file "${reference}" is not beside it, so the model cannot be shown.`;

export const outsideBufferMessage = (reference) =>
  `The model's data file "${reference}" lies outside the model's folder and is not read, so the model cannot be shown.`;

// A file that its format's reader could not make sense of; `detail` says where it went wrong.
export const damagedFileMessage = (format, detail) =>
  `The ${format} file is damaged (${detail}), so it cannot be shown.`;

export const PARSER_STOPPED_MESSAGE =
  "The model's parser stopped before it finished, so the model cannot be shown.";

// The host's route of a model file's bytes ended short or ran long: the file changed meanwhile.
export const MODEL_FILE_CHANGED_MESSAGE =
  "The file changed while it was being opened. Open it again.";

export const modelFetchFailedMessage = (reason) => `The file's data could not be read: ${reason}`;

// A glTF file that requires an extension the viewer does not read; the name tells the user what
// to export without.
export const unreadExtensionMessage = (extension) =>
  `The model needs the glTF extension "${String(extension).slice(0, 80)}", which this viewer does not read, so it cannot be shown.`;

export const cadUnreadableMessage = (formatName) =>
  `The ${formatName} file is damaged or holds no shapes OpenCASCADE can read, so it cannot be shown.`;

// The reader's files (occt-import-js) are installed beside the program, apart from it.
export const CAD_LIBRARY_MISSING_MESSAGE =
  "The CAD reader (OpenCASCADE) beside the program could not be loaded, so the file cannot be shown.";

// rhino3dm's files are built into the program, so only a broken page or build fails to start it.
export const RHINO_READER_FAILED_MESSAGE =
  "The 3DM reader (rhino3dm) could not be started, so the file cannot be shown.";
