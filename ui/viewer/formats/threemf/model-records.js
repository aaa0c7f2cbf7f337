// Reads a 3MF model element into plain records: its resources by kind and id, and its build.
import { Color, Matrix4, SRGBColorSpace } from "three";
import { readMesh } from "./mesh-arrays.js";

export function readModelNode(modelNode, lists) {
  const model = {};
  const resourcesNode = modelNode.querySelector("resources");
  if (resourcesNode) model.resources = readResources(resourcesNode, lists);
  const buildNode = modelNode.querySelector("build");
  if (buildNode) {
    model.build = [...buildNode.querySelectorAll("item")].map(readPlacement);
  }
  return model;
}

// Each kind of resource in a plain record by id, where a later one replaces an earlier one.
function readResources(resourcesNode, lists) {
  const byId = (selector, read) => {
    const table = {};
    for (const node of resourcesNode.querySelectorAll(selector)) {
      const resource = read(node, lists);
      table[resource.id] = resource;
    }
    return table;
  };
  return {
    basematerials: byId("basematerials", readBaseMaterials),
    texture2d: byId("texture2d", (node) => ({
      id: node.getAttribute("id"),
      path: node.getAttribute("path"),
      contenttype: node.getAttribute("contenttype"),
      tilestyleu: node.getAttribute("tilestyleu"),
      tilestylev: node.getAttribute("tilestylev"),
      filter: node.getAttribute("filter"),
    })),
    colorgroup: byId("colorgroup", readColourGroup),
    pbmetallicdisplayproperties: byId("pbmetallicdisplayproperties", readMetallicProperties),
    texture2dgroup: byId("texture2dgroup", readTextureGroup),
    object: byId("object", readObject),
  };
}

function readBaseMaterials(node) {
  return {
    id: node.getAttribute("id"),
    basematerials: [...node.querySelectorAll("base")].map((base, index) => ({
      name: base.getAttribute("name"),
      displaycolor: base.getAttribute("displaycolor"),
      displaypropertiesid: base.getAttribute("displaypropertiesid"),
      index,
    })),
  };
}

function readColourGroup(node) {
  const colour = new Color();
  const colours = [];
  for (const colourNode of node.querySelectorAll("color")) {
    colour.setStyle(colourNode.getAttribute("color").substring(0, 7), SRGBColorSpace);
    colours.push(colour.r, colour.g, colour.b);
  }
  return {
    id: node.getAttribute("id"),
    displaypropertiesid: node.getAttribute("displaypropertiesid"),
    colors: new Float32Array(colours),
  };
}

function readMetallicProperties(node) {
  return {
    id: node.getAttribute("id"),
    data: [...node.querySelectorAll("pbmetallic")].map((metallic) => ({
      name: metallic.getAttribute("name"),
      metallicness: parseFloat(metallic.getAttribute("metallicness")),
      roughness: parseFloat(metallic.getAttribute("roughness")),
    })),
  };
}

function readTextureGroup(node) {
  const uvs = [];
  for (const coordinate of node.querySelectorAll("tex2coord")) {
    uvs.push(parseFloat(coordinate.getAttribute("u")), parseFloat(coordinate.getAttribute("v")));
  }
  return {
    id: node.getAttribute("id"),
    texid: node.getAttribute("texid"),
    displaypropertiesid: node.getAttribute("displaypropertiesid"),
    uvs: new Float32Array(uvs),
  };
}

function readObject(node, lists) {
  const object = { type: node.getAttribute("type") };
  // Attributes written empty count as absent.
  for (const name of ["id", "pid", "pindex", "thumbnail", "partnumber", "name"]) {
    const value = node.getAttribute(name);
    if (value) object[name] = value;
  }
  const meshNode = node.querySelector("mesh");
  if (meshNode) object.mesh = readMesh(meshNode, lists);
  const componentsNode = node.querySelector("components");
  if (componentsNode) {
    object.components = [...componentsNode.querySelectorAll("component")].map(readPlacement);
  }
  return object;
}

// A build item or a component: the object it places and how.
function readPlacement(node) {
  const placement = { objectId: node.getAttribute("objectid") };
  const transform = node.getAttribute("transform");
  if (transform) placement.transform = readTransform(transform);
  return placement;
}

// A 3MF transform is the twelve numbers of a 4x3 matrix, column by column.
function readTransform(text) {
  const t = text.split(" ").map((value) => parseFloat(value));
  return new Matrix4().set(
    t[0], t[3], t[6], t[9],
    t[1], t[4], t[7], t[10],
    t[2], t[5], t[8], t[11],
    0, 0, 0, 1,
  ); // prettier-ignore
}
