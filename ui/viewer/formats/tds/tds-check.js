// A 3DS file is one main chunk, whose identifier 0x4D4D opens the file; the loader reads anything
// else as a file without objects, which would show nothing instead of saying what is wrong.
import { damagedFileMessage } from "../../messages.js";

const MAIN_CHUNK = 0x4d4d;
const CHUNK_HEADER_BYTES = 6;

export function checkTdsMainChunk(buffer) {
  const view = new DataView(buffer);
  if (buffer.byteLength < CHUNK_HEADER_BYTES || view.getUint16(0, true) !== MAIN_CHUNK) {
    throw new Error(damagedFileMessage("3DS", "it does not begin with a 3DS main chunk"));
  }
  const declared = view.getUint32(2, true);
  if (declared > buffer.byteLength) {
    throw new Error(
      damagedFileMessage("3DS", `its main chunk declares ${declared} bytes, more than it holds`),
    );
  }
}
