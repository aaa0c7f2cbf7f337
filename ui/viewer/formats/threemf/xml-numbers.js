// Numbers read from attribute values in the bytes, as parseFloat and parseInt read them.
import { DOT, MINUS, NINE, PLUS, QUOTE, ZERO, latin1 } from "./xml-bytes.js";

// Exact powers of ten: a decimal of at most 15 significant digits scaled by one of these is
// rounded once, so it comes out as parseFloat reads it.
const POWERS_OF_TEN = Array.from({ length: 23 }, (_, n) => Number(`1e${n}`));

// The closing quote after a number of the form -12.34 (sign, point and fraction optional, at
// most 15 digits), or -1 when the value is anything else.
export function plainNumberEnd(bytes, at) {
  if (bytes[at] === MINUS) at++;
  const start = at;
  while (bytes[at] >= ZERO && bytes[at] <= NINE) at++;
  if (bytes[at] === DOT) {
    at++;
    while (bytes[at] >= ZERO && bytes[at] <= NINE) at++;
  }
  if (at - start > 16 || at === start || bytes[at] !== QUOTE) return -1;
  return bytes[at - 1] === DOT && at - start === 1 ? -1 : at;
}

// The closing quote after one to nine digits, or -1 when the value is anything else.
export function digitsEnd(bytes, at) {
  const start = at;
  while (bytes[at] >= ZERO && bytes[at] <= NINE) at++;
  return at === start || at - start > 9 || bytes[at] !== QUOTE ? -1 : at;
}

// A number as parseFloat reads the attribute's value, NaN for an absent one.
export function floatIn(bytes, start, end) {
  if (start < 0) return NaN;
  let at = start;
  const negative = bytes[at] === MINUS;
  if (negative || bytes[at] === PLUS) at++;
  let mantissa = 0;
  let digits = 0;
  let scale = 0;
  let any = false;
  for (; at < end; at++) {
    const digit = bytes[at] - ZERO;
    if (digit < 0 || digit > 9) break;
    mantissa = mantissa * 10 + digit;
    if (mantissa !== 0) digits++;
    any = true;
  }
  if (at < end && bytes[at] === DOT) {
    for (at++; at < end; at++) {
      const digit = bytes[at] - ZERO;
      if (digit < 0 || digit > 9) break;
      mantissa = mantissa * 10 + digit;
      if (mantissa !== 0) digits++;
      scale--;
      any = true;
    }
  }
  if (any && at < end && (bytes[at] | 0x20) === 0x65) {
    at++;
    const negativeExponent = bytes[at] === MINUS;
    if (negativeExponent || bytes[at] === PLUS) at++;
    let exponent = 0;
    const exponentStart = at;
    for (; at < end && exponent < 1000; at++) {
      const digit = bytes[at] - ZERO;
      if (digit < 0 || digit > 9) break;
      exponent = exponent * 10 + digit;
    }
    if (at === exponentStart) any = false;
    scale += negativeExponent ? -exponent : exponent;
  }
  if (!any || at !== end || digits > 15 || scale < -22 || scale > 22) {
    return parseFloat(latin1(bytes, start, end));
  }
  const value = scale < 0 ? mantissa / POWERS_OF_TEN[-scale] : mantissa * POWERS_OF_TEN[scale];
  return negative ? -value : value;
}

// A whole number as parseInt(value, 10) reads the attribute's value, NaN for an absent one.
export function wholeNumberIn(bytes, start, end) {
  if (start < 0) return NaN;
  if (end - start > 0 && end - start <= 9) {
    let value = 0;
    let at = start;
    for (; at < end; at++) {
      const byte = bytes[at];
      if (byte < ZERO || byte > NINE) break;
      value = value * 10 + (byte - ZERO);
    }
    if (at === end) return value;
  }
  return parseInt(latin1(bytes, start, end), 10);
}
