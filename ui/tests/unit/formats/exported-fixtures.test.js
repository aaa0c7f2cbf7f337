// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import { EXPORTED_FIXTURES } from "../../../../testkit/models/exported.js";
import { partsAlone } from "../../../../testkit/models/threemf.js";

// The host's thumbnailer is tested against these stats, so they must be what the viewer shows for
// each part (a several-part file's whole-build entry is not one of them).
describe("fixtures shared with the thumbnailer", () => {
  const checked = EXPORTED_FIXTURES.filter((fixture) => !fixture.decodedInWorkers);
  it.each(checked.map((fixture) => [fixture.file, fixture]))(
    "%s imports with the listed stats",
    async (file, fixture) => {
      const parts = await importModel(file, await fixture.bytes());
      expect(partsAlone(parts).map((part) => part.stats)).toEqual(fixture.parts);
    },
  );
});
