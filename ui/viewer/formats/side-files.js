// The files a model names beside itself (glTF buffers and images, OBJ material libraries and
// their textures), read from the route that the host opened for the model's folder. The host
// decides what may be read; this module asks, and keeps a list of what could not be had, so that
// the screen can say so.

import { MAX_REFERENCE_LENGTH, MAX_SIDE_FILES, quotedReference } from "../limits.js";

export const SIDE_FILE_KINDS = Object.freeze({
  buffer: "buffer",
  texture: "texture",
  materialLibrary: "material library",
});

// `route` is the path prefix the host gave for the model ("/.well-known/vorn-side/<token>/");
// `fetcher` is the page's fetch, or a test's stand-in.
export function createSideFiles(
  route,
  { fetcher = (url) => fetch(url, { cache: "no-store" }) } = {},
) {
  const missing = [];
  const noted = new Set();
  // One request per reference, however often the model names it; past the limit no more are
  // made, so a model naming thousands of files cannot keep the page asking.
  const reads = new Map();

  function note(kind, reference, refused, reason) {
    const key = `${kind}\u0000${reference}`;
    if (noted.has(key)) return;
    noted.add(key);
    missing.push({ kind, reference: quotedReference(reference), refused, reason });
  }

  async function fetchBytes(reference, kind, isUri) {
    let response;
    try {
      response = await fetcher(`${route}${encodeURIComponent(filePathOf(reference, isUri))}`);
    } catch (error) {
      note(kind, reference, false, error?.message ?? String(error));
      return null;
    }
    if (!response.ok) {
      const reason = await response.text().catch(() => "");
      note(kind, reference, response.status === 403, reason);
      return null;
    }
    return response.arrayBuffer();
  }

  return {
    missing,
    // The bytes of `reference` as an ArrayBuffer, or null when the host refused it or has no
    // such file; either is noted as missing. `isUri` says that the reference is a URI whose
    // escapes (%20) stand for characters of the file name, as in glTF. A reference longer than
    // any file name, or one past the number of files a model may name, is not asked for and is
    // noted as refused. Callers that ask for the same reference share its bytes.
    read(reference, kind, { isUri = false } = {}) {
      const text = String(reference);
      if (text.length > MAX_REFERENCE_LENGTH) {
        note(kind, text, true, "name too long");
        return Promise.resolve(null);
      }
      const key = `${isUri}\u0000${text}`;
      if (!reads.has(key)) {
        if (reads.size >= MAX_SIDE_FILES) {
          note(kind, text, true, "too many files");
          return Promise.resolve(null);
        }
        reads.set(key, fetchBytes(text, kind, isUri));
      }
      return reads.get(key);
    },
    note,
  };
}

function filePathOf(reference, isUri) {
  if (!isUri) return reference;
  try {
    return decodeURIComponent(reference);
  } catch {
    return reference;
  }
}
