// Reads the project files that slicers put beside the model in a 3MF package: which filament
// (extruder) each object and part prints with, the filaments' colours, and, in Bambu Studio and
// OrcaSlicer projects, the plates the build items stand on. Each reader takes the entry's text
// and returns plain records; a missing or unreadable entry gives empty records, never an error,
// since the model itself shows without them.

// Bambu Studio / OrcaSlicer: Metadata/model_settings.config (XML).
//   <object id="2"> <metadata key="extruder" value="1"/> <part id="1"> <metadata key="extruder"
//   value="2"/> </part> </object>
//   <plate> <metadata key="plater_id" value="1"/> <metadata key="plater_name" value="Left"/>
//   <model_instance> <metadata key="object_id" value="2"/> <metadata key="instance_id"
//   value="0"/> </model_instance> </plate>
// Object ids are those of the root model part's objects; part ids those of the objects its
// components name.
export function readBambuModelSettings(text) {
  const objects = new Map();
  const plates = [];
  const config = parseXml(text)?.documentElement;
  if (!config) return { objects, plates };
  for (const element of childElements(config, "object")) {
    const parts = [];
    for (const part of childElements(element, "part")) {
      parts.push({ id: part.getAttribute("id") ?? "", extruder: extruderOf(part) });
    }
    objects.set(element.getAttribute("id") ?? "", { extruder: extruderOf(element), parts });
  }
  for (const element of childElements(config, "plate")) {
    const number = Number.parseInt(metadataValue(element, "plater_id") ?? "", 10);
    const instances = childElements(element, "model_instance").map((instance) => ({
      objectId: metadataValue(instance, "object_id") ?? "",
      instance: Number.parseInt(metadataValue(instance, "instance_id") ?? "0", 10) || 0,
    }));
    plates.push({
      number: Number.isInteger(number) ? number : plates.length + 1,
      name: (metadataValue(element, "plater_name") ?? "").trim(),
      instances,
    });
  }
  return { objects, plates };
}

// Bambu Studio / OrcaSlicer: Metadata/project_settings.config (JSON), "filament_colour" a list of
// "#RRGGBB" (or "#RRGGBBAA") texts, filament 1 first.
export function readBambuFilamentColours(text) {
  let settings;
  try {
    settings = JSON.parse(text);
  } catch {
    return [];
  }
  const list = settings?.filament_colour;
  return Array.isArray(list) ? list.map(colourOf) : [];
}

// PrusaSlicer: Metadata/Slic3r_PE_model.config (XML).
//   <object id="1"> <metadata type="object" key="extruder" value="2"/> <volume firstid="0"
//   lastid="11"> <metadata type="volume" key="extruder" value="3"/> </volume> </object>
// The object id is the model's mesh object; a volume is a range of its triangles, first to last
// inclusive. Extruder 0 means "as the object".
export function readPrusaModelConfig(text) {
  const objects = new Map();
  const config = parseXml(text)?.documentElement;
  if (!config) return objects;
  for (const element of childElements(config, "object")) {
    const volumes = [];
    for (const volume of childElements(element, "volume")) {
      const first = Number.parseInt(volume.getAttribute("firstid") ?? "", 10);
      const last = Number.parseInt(volume.getAttribute("lastid") ?? "", 10);
      if (Number.isInteger(first) && Number.isInteger(last) && first <= last) {
        volumes.push({ first, last, extruder: extruderOf(volume) });
      }
    }
    objects.set(element.getAttribute("id") ?? "", { extruder: extruderOf(element), volumes });
  }
  return objects;
}

// PrusaSlicer: Metadata/Slic3r_PE.config, lines "; key = value". An extruder's own colour
// ("extruder_colour") wins over its filament's ("filament_colour") where it is set, as the
// slicer shows them.
export function readPrusaFilamentColours(text) {
  const extruder = configList(text, "extruder_colour");
  const filament = configList(text, "filament_colour");
  const count = Math.max(extruder.length, filament.length);
  const colours = [];
  for (let i = 0; i < count; i++) colours.push(colourOf(extruder[i]) ?? colourOf(filament[i]));
  return colours;
}

function configList(text, key) {
  const match = new RegExp(`^;\\s*${key}\\s*=(.*)$`, "m").exec(text);
  if (!match) return [];
  return match[1].split(";").map((value) => value.trim().replace(/^"(.*)"$/, "$1"));
}

// "#RRGGBB" in upper case, or null for anything else ("#RRGGBBAA" loses its alpha).
export function colourOf(value) {
  const match = /^#([0-9a-f]{6})(?:[0-9a-f]{2})?$/i.exec(typeof value === "string" ? value : "");
  return match ? `#${match[1].toUpperCase()}` : null;
}

// The element's own "extruder" setting as a filament number from 1, or 0 when unset.
function extruderOf(element) {
  const value = Number.parseInt(metadataValue(element, "extruder") ?? "", 10);
  return Number.isInteger(value) && value > 0 ? value : 0;
}

// The value of the element's own <metadata key="..."> child, not of its descendants'.
function metadataValue(element, key) {
  const entry = childElements(element, "metadata").find((m) => m.getAttribute("key") === key);
  return entry?.getAttribute("value") ?? null;
}

function childElements(element, name) {
  return [...element.children].filter((child) => child.localName === name);
}

function parseXml(text) {
  // 3MF forbids document type declarations, and their entities could blow the text up inside
  // the XML parser: such a file is read as no settings at all.
  if (typeof text !== "string" || /<!doctype/i.test(text)) return null;
  const document = new DOMParser().parseFromString(text, "application/xml");
  return document.getElementsByTagName("parsererror").length > 0 ? null : document;
}
