// Checks the XML entries of an unzipped 3MF package before any XML parser sees them: no element
// nested deeper than the page's XML parser can take (its stack would overflow and end the page's
// process), and no slicer project listing more plates than the viewer shows. A light walk over
// the tags, with no XML parser, so it also runs in the parse worker.
import { MAX_PLATES, MAX_XML_DEPTH, refusals } from "../../limits.js";
import { endOfTag, walkTags } from "./part-outline.js";

// The XML entries of a package: parts, relationships, content types and the slicers' settings
// (".config" entries may be JSON or plain lines instead, which the walk leaves alone).
const XML_ENTRY = /\.(model|rels|xml|config)$/i;
const PLATE_SETTINGS = /^metadata\/model_settings\.config$/i;
const SLASH = 0x2f;

export function refuseUnreadableXml(entries) {
  for (const [name, bytes] of Object.entries(entries)) {
    if (!XML_ENTRY.test(name) || !startsAsXml(bytes)) continue;
    const { deepest, plates } = measureXml(bytes);
    if (deepest > MAX_XML_DEPTH) throw refusals.xmlDepth();
    if (PLATE_SETTINGS.test(name) && plates > MAX_PLATES) throw refusals.plates(plates);
  }
}

// The deepest nesting of elements in `bytes`, and how many "plate" elements open there. The
// walk stops once the depth passes the limit.
export function measureXml(bytes) {
  let depth = 0;
  let deepest = 0;
  let plates = 0;
  walkTags(bytes, (name, closing, nameEnd) => {
    if (closing) {
      depth = Math.max(0, depth - 1);
      return endOfTag(bytes, nameEnd);
    }
    const end = endOfTag(bytes, nameEnd);
    if (name === "plate") plates++;
    if (bytes[end - 2] === SLASH) return end;
    deepest = Math.max(deepest, ++depth);
    return deepest > MAX_XML_DEPTH ? -1 : end;
  });
  return { deepest, plates };
}

// XML starts with "<" once white space and a byte order mark are passed; JSON and plain lines
// do not.
function startsAsXml(bytes) {
  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  while (at < bytes.length && bytes[at] <= 0x20) at++;
  return bytes[at] === 0x3c;
}
