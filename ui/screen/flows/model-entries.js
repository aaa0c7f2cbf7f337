// Reading the model list of a file whose entries may include the whole build (first, for a file
// of several parts) or plate headings (slicer projects): a plate entry is followed by the entries
// of its objects.

// The number of models, the whole build and plates not counted.
export function modelCount(entries) {
  return entries.filter((entry) => !entry.plate && !entry.whole).length;
}

// How many objects the plate at `index` heads.
export function plateObjectCount(entries, index) {
  let count = 0;
  for (let i = index + 1; i < entries.length && !entries[i].plate; i++) count++;
  return count;
}
