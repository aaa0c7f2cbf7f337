// Reading the model list of a file whose entries may include plate headings (slicer projects):
// a plate entry is followed by the entries of its objects.

// The number of models, plates not counted.
export function modelCount(entries) {
  return entries.filter((entry) => !entry.plate).length;
}

// How many objects the plate at `index` heads.
export function plateObjectCount(entries, index) {
  let count = 0;
  for (let i = index + 1; i < entries.length && !entries[i].plate; i++) count++;
  return count;
}
