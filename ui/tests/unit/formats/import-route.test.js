// @vitest-environment jsdom
// A model file behind the host's route imports as the same file in hand: the page fetches the
// bytes where no worker takes them (the formats parsed on the page, 3MF packages, or no worker at
// all), a worker that takes the file is handed the route itself, and what is fetched is freed.
import { afterEach, describe, expect, it, vi } from "vitest";
import { importModel } from "../../../viewer/formats/import.js";
import { modelRoute } from "../../../viewer/model-route.js";
import { asciiPly, boxObj, boxStl, boxTriangles, text } from "../../../../testkit/models/models.js";
import { boxesThreeMf } from "../../../../testkit/models/threemf.js";

// The page's fetch answering `bytes` for the one route it is asked for.
function serve(bytes) {
  const fetched = [];
  vi.stubGlobal("fetch", async (url) => {
    fetched.push(url);
    return new Response(bytes.slice());
  });
  return fetched;
}

afterEach(() => vi.unstubAllGlobals());

const figures = (parts) => parts.map(({ name, stats }) => ({ name, stats }));

const cornersOf = (triangles) => triangles.flat();
const box = boxTriangles([2, 3, 4]);

describe("a file behind the host's route", () => {
  it.each([
    ["part.stl", () => boxStl([2, 3, 4])],
    ["part.obj", () => text(boxObj())],
    [
      "part.ply",
      () =>
        asciiPly(
          cornersOf(box),
          box.map((_, i) => [3 * i, 3 * i + 1, 3 * i + 2]),
        ),
    ],
    [
      "part.3mf",
      () =>
        boxesThreeMf([
          { name: "a", size: [2, 3, 4] },
          { name: "b", size: [1, 1, 1] },
        ]),
    ],
  ])("%s shows the figures of the same bytes in hand", async (fileName, make) => {
    const bytes = make();
    const inHand = figures(await importModel(fileName, bytes.slice()));
    const fetched = serve(bytes);
    const received = [];
    const parts = await importModel(fileName, modelRoute("/r/t", bytes.byteLength), {
      onReceived: (share) => received.push(share),
    });
    expect(figures(parts)).toEqual(inHand);
    expect(fetched).toEqual(["/r/t"]);
    expect(received.at(-1)).toBe(1);
  });

  it("is handed to a worker that takes it as the route, and the page fetches nothing", async () => {
    const fetched = serve(new Uint8Array(0));
    const offered = [];
    const inHand = await importModel("part.stl", boxStl([2, 3, 4]));
    const geometry = inHand[0].object.geometry;
    const offPage = {
      parse: async (extension, source) => {
        offered.push([extension, source]);
        return { geometry };
      },
    };
    const parts = await importModel("part.stl", modelRoute("/r/t", 684), { offPage });
    expect(offered).toEqual([["stl", { url: "/r/t", size: 684 }]]);
    expect(fetched).toEqual([]);
    expect(figures(parts)).toEqual(figures(inHand));
  });

  it("is fetched by the page when the worker does not take it", async () => {
    const bytes = boxStl([2, 3, 4]);
    const fetched = serve(bytes);
    const offPage = { parse: async () => null };
    const parts = await importModel("part.stl", modelRoute("/r/t", bytes.byteLength), {
      offPage,
    });
    expect(fetched).toEqual(["/r/t"]);
    expect(parts[0].stats.faces).toBe(12);
  });

  it("refuses with the host's text when the route is refused", async () => {
    vi.stubGlobal("fetch", async () => new Response("No such model route.", { status: 403 }));
    await expect(importModel("part.glb", modelRoute("/r/t", 10))).rejects.toThrow(
      "No such model route.",
    );
  });
});
