// Turning the host's base64 text into bytes, and numbers into the texts the user reads.

// The host sends a file as one standard base64 text. Engines that decode base64 into bytes
// natively (Uint8Array.fromBase64) do it several times faster than atob and a loop, and without
// the intermediate string of one character per byte.
export function decodeBase64(text, nativeDecode = Uint8Array.fromBase64) {
  if (typeof nativeDecode === "function") {
    return nativeDecode.call(Uint8Array, text);
  }
  return decodeBase64WithAtob(text);
}

// atob yields one character per byte.
export function decodeBase64WithAtob(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The bytes as standard padded base64, natively where the engine offers it; otherwise through
// btoa in slices small enough for String.fromCharCode's argument list.
export function encodeBase64(bytes, nativeEncode = Uint8Array.prototype.toBase64) {
  if (typeof nativeEncode === "function") return nativeEncode.call(bytes);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

// Counts follow the user's locale, with its grouping separator (1,234,567 in English); `locales`
// is left out everywhere but in tests.
export function formatCount(value, locales = undefined) {
  return new Intl.NumberFormat(locales).format(value);
}

// Lengths always read the same whatever the locale: a "." and exactly three decimals, no grouping.
export function formatLength(value) {
  return value.toFixed(3);
}

// "812 bytes", "2.3 KB", "612.3 MB", "1.5 GB": powers of 1000, as file managers show sizes, and
// as the host writes them in its own messages (size_text in memory_budget.h).
export function formatSize(bytes) {
  if (bytes < 1000) return `${bytes} ${bytes === 1 ? "byte" : "bytes"}`;
  const units = ["KB", "MB", "GB", "TB"];
  let amount = bytes / 1000;
  let unit = 0;
  // 999.96 KB would read "1000.0 KB": it is 1.0 MB.
  while (amount >= 999.95 && unit + 1 < units.length) {
    amount /= 1000;
    unit += 1;
  }
  return `${amount.toFixed(1)} ${units[unit]}`;
}
