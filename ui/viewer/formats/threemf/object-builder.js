// Builds the objects of the read model parts and the group of the root part's build items.
import { Group } from "three";
import { buildMeshGroup, built } from "./mesh-builder.js";

// Builds every object of every model part once, into one table by id shared by all parts; a
// composite object builds the objects its components name first.
export function buildObjects(data, textureLoader) {
  const objects = {};
  const textureData = {};
  for (const relationship of data.modelRelationships ?? []) {
    const texture = data.textures[relationship.target.substring(1)];
    if (texture) textureData[relationship.target] = texture;
  }
  for (const model of Object.values(data.model)) {
    const context = { objects, model, textureData, textureLoader };
    for (const objectId of Object.keys(model.resources.object)) buildObject(objectId, context);
  }
  return objects;
}

function buildObject(objectId, context) {
  const { objects, model } = context;
  const object = model.resources.object[objectId];
  if (object.mesh) {
    objects[object.id] = built(object.mesh, () => buildMeshGroup(object, context));
  } else {
    objects[object.id] = built(object.components, () => buildComposite(object.components, context));
  }
  if (object.name) objects[object.id].name = object.name;
}

function buildComposite(components, context) {
  const composite = new Group();
  for (const component of components) {
    if (context.objects[component.objectId] === undefined) {
      buildObject(component.objectId, context);
    }
    const copy = context.objects[component.objectId].clone();
    if (component.transform) copy.applyMatrix4(component.transform);
    composite.add(copy);
  }
  return composite;
}

// The group of the root part's build: a copy of each item's object, placed by its transform.
export function buildItems(objects, data) {
  const group = new Group();
  const relationship = data.relationships.find(
    (candidate) => candidate.target.split(".").pop().toLowerCase() === "model",
  );
  const items = data.model[relationship.target.substring(1)].build;
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    const copy = objects[item.objectId].clone();
    if (item.transform) copy.applyMatrix4(item.transform);
    group.add(copy);
  }
  return group;
}
