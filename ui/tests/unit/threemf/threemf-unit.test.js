// @vitest-environment jsdom
// The unit a 3MF package declares travels with each of its parts; other formats declare none.
import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import { boxStl } from "../../../../testkit/models/models.js";
import {
  CONTENT_TYPES,
  meshObject,
  relationships,
  zipPackage,
} from "../../../../testkit/models/threemf.js";
import { CORE_NS } from "../../../../testkit/models/threemf.js";

function packageWithUnit(unitAttribute, { root = "3D/3dmodel.model", extra = [] } = {}) {
  const model =
    `<?xml version="1.0" encoding="UTF-8"?><model ${unitAttribute} xmlns="${CORE_NS}">` +
    `<resources>${meshObject(1, [1, 2, 3])}</resources><build><item objectid="1"/></build></model>`;
  return zipPackage([
    ["[Content_Types].xml", CONTENT_TYPES],
    ["_rels/.rels", relationships([{ target: `/${root}` }])],
    ...extra,
    [root, model],
  ]);
}

describe("the declared unit", () => {
  it.each([
    ['unit="millimeter"', "mm"],
    ['unit="inch"', "in"],
    ["unit='micron'", "µm"],
    ['unit="meter"', "m"],
    ["", "mm"],
    ['unit="furlong"', ""],
  ])("%s reads %j", async (attribute, unit) => {
    const [part] = await importModel("part.3mf", packageWithUnit(attribute));
    expect(part.object.userData.unit).toBe(unit);
  });

  it("is read from the part the relationships name, not another model part", async () => {
    const other = `<model unit="foot" xmlns="${CORE_NS}"><resources/><build/></model>`;
    const bytes = packageWithUnit('unit="centimeter"', {
      root: "3D/main.model",
      extra: [["3D/aaa.model", other]],
    });
    const [part] = await importModel("part.3mf", bytes);
    expect(part.object.userData.unit).toBe("cm");
  });

  it("is not set for formats that declare none", async () => {
    const [part] = await importModel("part.stl", boxStl([1, 1, 1]));
    expect(part.object.userData.unit).toBeUndefined();
  });
});
