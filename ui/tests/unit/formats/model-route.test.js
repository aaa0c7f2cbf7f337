// The fetch of a model file's bytes from the host's one-time route: one buffer of the file's size,
// the host's refusal as its text, a file that changed meanwhile, and a load given up.
import { describe, expect, it } from "vitest";
import { unpackModelFile } from "../../../screen/flows/model-file.js";
import { MODEL_FILE_CHANGED_MESSAGE, modelFetchFailedMessage } from "../../../viewer/messages.js";
import { fetchModelRoute, modelRoute } from "../../../viewer/model-route.js";

// A fetch that answers with `pieces` (arrays of byte values) as the body's chunks, or with
// `status` and `text`; it records what it was asked.
function fakeFetch({ pieces = [], status = 200, text = "", pulled } = {}) {
  const asked = [];
  const fetchUrl = async (url, options) => {
    asked.push({ url, options });
    if (status !== 200) return new Response(text, { status });
    let next = 0;
    const body = new ReadableStream({
      pull(controller) {
        pulled?.(next);
        if (next < pieces.length) controller.enqueue(new Uint8Array(pieces[next++]));
        else controller.close();
      },
    });
    return new Response(body, { status });
  };
  return { fetchUrl, asked };
}

describe("fetchModelRoute", () => {
  it("gathers the pieces into one buffer of the file's size and tells how much has come", async () => {
    const { fetchUrl, asked } = fakeFetch({
      pieces: [
        [1, 2, 3],
        [4, 5, 6, 7],
        [8, 9, 10],
      ],
    });
    const shares = [];
    const buffer = await fetchModelRoute(modelRoute("/.well-known/vorn-model/t", 10), {
      fetchUrl,
      onProgress: (share) => shares.push(share),
    });
    expect(buffer).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(buffer)]).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(shares).toEqual([0.3, 0.7, 1]);
    expect(asked).toEqual([
      { url: "/.well-known/vorn-model/t", options: { signal: undefined, cache: "no-store" } },
    ]);
  });

  it("fetches an empty file as an empty buffer", async () => {
    const buffer = await fetchModelRoute(modelRoute("/r", 0), { fetchUrl: fakeFetch().fetchUrl });
    expect(buffer.byteLength).toBe(0);
  });

  it.each([
    ["fewer bytes than the host said", [[1, 2], [3]], 4],
    [
      "more bytes than the host said",
      [
        [1, 2],
        [3, 4, 5],
      ],
      4,
    ],
  ])("refuses %s as a file changed meanwhile", async (_, pieces, size) => {
    const { fetchUrl } = fakeFetch({ pieces });
    await expect(fetchModelRoute(modelRoute("/r", size), { fetchUrl })).rejects.toThrow(
      MODEL_FILE_CHANGED_MESSAGE,
    );
  });

  it("rejects with the host's own text when it refuses the route", async () => {
    const { fetchUrl } = fakeFetch({ status: 409, text: "The file changed." });
    await expect(fetchModelRoute(modelRoute("/r", 4), { fetchUrl })).rejects.toThrow(
      "The file changed.",
    );
  });

  it("names why a fetch that fails before any answer failed", async () => {
    const fetchUrl = async () => {
      throw new TypeError("Load failed");
    };
    await expect(fetchModelRoute(modelRoute("/r", 4), { fetchUrl })).rejects.toThrow(
      modelFetchFailedMessage("Load failed"),
    );
  });

  it("stops reading and rejects with the signal's reason once the load is given up", async () => {
    const load = new AbortController();
    const reason = new Error("replaced");
    const pulls = [];
    const { fetchUrl } = fakeFetch({
      pieces: [[1], [2], [3], [4]],
      pulled: (next) => {
        pulls.push(next);
        if (next === 2) load.abort(reason);
      },
    });
    await expect(
      fetchModelRoute(modelRoute("/r", 4), { fetchUrl, signal: load.signal }),
    ).rejects.toBe(reason);
    expect(Math.max(...pulls)).toBeLessThan(4);
  });
});

describe("a record that names the route of the file's bytes", () => {
  it("unpacks into the route in place of the bytes", () => {
    const record = { fileName: "a.stl", filePath: "/m/a.stl", route: "/r/t", size: 84 };
    expect(unpackModelFile(record, "")).toEqual({
      fileName: "a.stl",
      bytes: { url: "/r/t", size: 84 },
      path: "/m/a.stl",
    });
  });

  it.each([
    ["no size", { fileName: "a.stl", route: "/r/t" }],
    ["a size that is no count", { fileName: "a.stl", route: "/r/t", size: -1 }],
    ["no name", { route: "/r/t", size: 4 }],
  ])("is refused with %s, as a record without data", (_, record) => {
    expect(() => unpackModelFile(record, "")).toThrow();
  });
});
