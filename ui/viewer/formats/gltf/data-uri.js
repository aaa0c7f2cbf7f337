// data: URIs as a glTF file may carry its buffers: their bytes, and their header alone where an
// error names one.

// Decodes a data: URI into bytes, or null when it is malformed.
export function decodeDataUri(uri) {
  const comma = uri.indexOf(",");
  if (comma < 0) return null;
  const body = uri.slice(comma + 1);
  if (/;base64$/i.test(uri.slice(0, comma))) {
    let text;
    try {
      text = atob(body);
    } catch {
      return null;
    }
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  return percentDecode(body);
}

function percentDecode(text) {
  const source = new TextEncoder().encode(text);
  const bytes = new Uint8Array(source.length);
  let length = 0;
  for (let i = 0; i < source.length; i++) {
    const high = hexDigit(source[i + 1]);
    const low = hexDigit(source[i + 2]);
    if (source[i] === 0x25 && high >= 0 && low >= 0) {
      bytes[length++] = high * 16 + low;
      i += 2;
    } else {
      bytes[length++] = source[i];
    }
  }
  return bytes.slice(0, length);
}

function hexDigit(code) {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  if (code >= 0x41 && code <= 0x46) return code - 0x37;
  if (code >= 0x61 && code <= 0x66) return code - 0x57;
  return -1;
}

// The parser names a failed buffer by its whole reference; a data: URI there would put the whole
// file into the status line, so only its header is kept.
export function shortenDataUriInError(error) {
  const match = /^(THREE\.GLTFLoader: Failed to load buffer ")(data:[^,]*,)[^]*(".)$/.exec(
    error?.message ?? "",
  );
  if (match) error.message = `${match[1]}${match[2]}…${match[3]}`;
  return error;
}
