// Checks the XML of an AMF or Collada file before the page's XML parser sees it, as the 3MF
// reader checks its package's entries: no document type declaration (its entities could grow a
// few kilobytes into gigabytes) and no elements nested deeper than that parser can take.
import { MAX_XML_DEPTH, ModelRefusal } from "../limits.js";
import { measureXml } from "./threemf/xml-limits.js";

const DOCUMENT_TYPE = new TextEncoder().encode("<!DOCTYPE");

// `bytes` is the file's Uint8Array; `format` names it in the refusal.
export function refuseUnsafeXml(bytes, format) {
  if (holds(bytes, DOCUMENT_TYPE)) {
    throw new ModelRefusal(
      `The ${format} file holds a document type declaration (DOCTYPE), which this viewer does ` +
        "not read, so it cannot be shown.",
    );
  }
  if (measureXml(bytes).deepest > MAX_XML_DEPTH) {
    throw new ModelRefusal(
      `The ${format} file nests its XML elements more than ${MAX_XML_DEPTH} levels deep, so it ` +
        "cannot be shown.",
    );
  }
}

function holds(bytes, sequence) {
  for (let at = bytes.indexOf(sequence[0]); at >= 0; at = bytes.indexOf(sequence[0], at + 1)) {
    let i = 1;
    while (i < sequence.length && bytes[at + i] === sequence[i]) i++;
    if (i === sequence.length) return true;
  }
  return false;
}
