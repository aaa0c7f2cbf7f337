// A geometry as plain arrays and numbers, so that it can cross between the page and a worker
// with its arrays handed over rather than copied, and become the same geometry on the other side.
import { Box3, BufferAttribute, BufferGeometry, Sphere, Vector3 } from "three";

// What a loader may set on a geometry beyond three.js's own fields (a binary STL's colours).
const LOADER_FIELDS = ["hasColors", "alpha"];

// The record of `geometry` and the buffers to transfer with it; the geometry must not be used
// afterwards, its arrays go with the record.
export function geometryToRecord(geometry) {
  const transfer = [];
  const arrayOf = (attribute) => {
    transfer.push(attribute.array.buffer);
    return {
      array: attribute.array,
      itemSize: attribute.itemSize,
      normalized: attribute.normalized,
    };
  };
  const record = {
    name: geometry.name,
    attributes: Object.entries(geometry.attributes).map(([name, attribute]) => ({
      name,
      ...arrayOf(attribute),
    })),
    index: geometry.index ? arrayOf(geometry.index) : null,
    groups: geometry.groups.map((group) => ({ ...group })),
    drawRange: { ...geometry.drawRange },
    userData: geometry.userData,
    box: geometry.boundingBox && {
      min: geometry.boundingBox.min.toArray(),
      max: geometry.boundingBox.max.toArray(),
    },
    sphere: geometry.boundingSphere && {
      center: geometry.boundingSphere.center.toArray(),
      radius: geometry.boundingSphere.radius,
    },
    fields: Object.fromEntries(
      LOADER_FIELDS.filter((field) => Object.hasOwn(geometry, field)).map((field) => [
        field,
        geometry[field],
      ]),
    ),
  };
  return { record, transfer: [...new Set(transfer)] };
}

export function geometryFromRecord(record) {
  const geometry = new BufferGeometry();
  geometry.name = record.name;
  const attributeOf = ({ array, itemSize, normalized }) =>
    new BufferAttribute(array, itemSize, normalized);
  for (const attribute of record.attributes) {
    geometry.setAttribute(attribute.name, attributeOf(attribute));
  }
  if (record.index) geometry.setIndex(attributeOf(record.index));
  for (const { start, count, materialIndex } of record.groups) {
    geometry.addGroup(start, count, materialIndex);
  }
  geometry.setDrawRange(record.drawRange.start, record.drawRange.count);
  geometry.userData = record.userData;
  if (record.box) {
    geometry.boundingBox = new Box3(
      new Vector3().fromArray(record.box.min),
      new Vector3().fromArray(record.box.max),
    );
  }
  if (record.sphere) {
    geometry.boundingSphere = new Sphere(
      new Vector3().fromArray(record.sphere.center),
      record.sphere.radius,
    );
  }
  Object.assign(geometry, record.fields);
  return geometry;
}
