// How a 3MF package names its model parts: the package relationship that leads to the root part,
// and the lookup of a part by the name a relationship or a component gives.

// Names of the entries that hold model parts: a ".model" file outside any "_rels" folder.
const MODEL_PART = /\.model$/i;
const RELATIONSHIPS_FOLDER = /_rels\//i;

export function isModelPart(name) {
  return MODEL_PART.test(name) && !RELATIONSHIPS_FOLDER.test(name);
}

// The "Target" of the first relationship whose type is a 3D model, or null.
export function findModelTarget(relationships) {
  const model = [...relationships.querySelectorAll("Relationship")].find((relationship) =>
    (relationship.getAttribute("Type") ?? "").includes("3dmodel"),
  );
  return model?.getAttribute("Target") || null;
}

// Finds the model part that a reference names among the entry `names`: one leading "/" dropped,
// letter case ignored, the first in archive order; null when there is none.
export function partLookup(names) {
  const parts = names.filter(isModelPart);
  return (reference) => {
    const wanted = (reference.startsWith("/") ? reference.slice(1) : reference).toLowerCase();
    return parts.find((name) => name.toLowerCase() === wanted) ?? null;
  };
}

export function parseXml(bytes) {
  return parseXmlText(new TextDecoder().decode(bytes));
}

function parseXmlText(text) {
  return new DOMParser().parseFromString(text, "application/xml");
}
