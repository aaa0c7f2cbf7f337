// Gives the memory of parsed XML documents back as soon as a step is done with them. WebKit keeps
// a document that was searched with querySelectorAll (the 3MF parsers do, for every vertex and
// triangle) until a full garbage collection, which may not come for dozens of loads: each load
// of a 3MF package then leaves its model parts' nodes behind, tens of megabytes apiece. A
// document emptied of its nodes frees them at once.

// Runs `work`, which must be synchronous, then empties every document that a DOMParser made
// while it ran, including those made inside a library's parser that never hands them out; its
// result must not hold on to any node of them. Nested calls are fine; each document is emptied
// by the innermost call that saw it made.
export function releasingXmlDocuments(work) {
  const made = [];
  const prototype = DOMParser.prototype;
  const parse = prototype.parseFromString;
  prototype.parseFromString = function parseFromString(...args) {
    const document = parse.apply(this, args);
    made.push(document);
    return document;
  };
  try {
    return work();
  } finally {
    prototype.parseFromString = parse;
    for (const document of made) document.replaceChildren();
  }
}
