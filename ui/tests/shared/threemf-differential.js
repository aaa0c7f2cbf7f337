// Compares two readings of the same 3MF packages: the viewer's own reader and three.js's 3MF
// parser, which the viewer used before and whose results stay the reference. Each reading goes
// through the whole of parseThreeMf (budget, flattening, slicer colours, parts, unit), so only
// the reader differs; the outcome is a plain description of the parts, or the error.
import { zipSync } from "fflate";
import { ThreeMFLoader } from "three/examples/jsm/loaders/3MFLoader.js";
import { parseThreeMf } from "../../viewer/formats/threemf.js";

// The reading before the viewer read packages itself: the parser unzips its own copy.
export function readWithThreeParser(entries, manager) {
  return new ThreeMFLoader(manager).parse(zipSync(entries, { level: 0 }).buffer);
}

// `unpack`, where given, does the reading's first half (see formats/threemf/unpack.js) another way.
export async function threeMfOutcome(bytes, read, unpack) {
  const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  try {
    return {
      parts: describeParts(await parseThreeMf(buffer, undefined, undefined, { read, unpack })),
    };
  } catch (error) {
    return { error: `${error.name}: ${errorText(error.message)}` };
  }
}

// Engines word a call of something that is no function after the code that called it; only
// the kind of failure is compared there.
function errorText(message) {
  return message.replace(/^.* is not a function$/, "… is not a function");
}

// Every node with its place, name and data; meshes with their geometry and material. A
// geometry, material or texture seen before is named by the number of its first sighting, so
// the description also shows what is shared.
function describeParts(objects) {
  const seen = new Map();
  const once = (resource, describe) => {
    if (resource === null || resource === undefined) return resource;
    if (seen.has(resource)) return { same: seen.get(resource) };
    seen.set(resource, seen.size);
    return { id: seen.get(resource), ...describe(resource) };
  };
  const node = (object) => ({
    type: object.type,
    name: object.name,
    position: object.position.toArray(),
    quaternion: object.quaternion.toArray(),
    scale: object.scale.toArray(),
    matrix: object.matrix.toArray(),
    userData: JSON.stringify(object.userData),
    geometry: once(object.geometry, geometry),
    material: once(object.material, (material) => describeMaterial(material, once)),
    children: object.children.map(node),
  });
  return objects.map(node);
}

function geometry(value) {
  const attribute = (item) =>
    item && {
      kind: item.constructor.name,
      type: item.array.constructor.name,
      itemSize: item.itemSize,
      values: Array.from(item.array),
    };
  return {
    attributes: Object.fromEntries(
      Object.entries(value.attributes)
        .sort(([a], [b]) => a.localeCompare(b))
        .map(([name, item]) => [name, attribute(item)]),
    ),
    index: attribute(value.index),
    groups: value.groups,
    userData: JSON.stringify(value.userData),
  };
}

function describeMaterial(material, once) {
  return {
    type: material.type,
    name: material.name,
    color: material.color?.getHexString(),
    opacity: material.opacity,
    transparent: material.transparent,
    vertexColors: material.vertexColors,
    flatShading: material.flatShading,
    roughness: material.roughness,
    metalness: material.metalness,
    map: once(material.map, (texture) => ({
      wrapS: texture.wrapS,
      wrapT: texture.wrapT,
      magFilter: texture.magFilter,
      minFilter: texture.minFilter,
      colorSpace: texture.colorSpace,
    })),
  };
}
