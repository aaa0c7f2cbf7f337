// Turning the host's base64 text into bytes, and numbers into the texts of the stats panel.

// The host sends a file as one standard base64 text; atob yields one character per byte.
export function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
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
