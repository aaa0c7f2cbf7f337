// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from "vitest";
import { decodeBase64Pieces } from "../../../screen/flows/base64-pieces.js";

// The page side of the host bridge, driven the way the host drives it: requests are read from
// the message handler, answers and events come through window.__vornBridge.
const sent = [];
let bridge;

beforeAll(async () => {
  window.webkit = {
    messageHandlers: { vorn: { postMessage: (text) => sent.push(JSON.parse(text)) } },
  };
  bridge = await import("../../../bridge.js");
});

const lastRequest = () => sent[sent.length - 1];

// A reader that writes down what it is handed.
function recordingReader(log) {
  return (size) => {
    const reader = { size, added: [], dropped: false };
    log.push(reader);
    return {
      add: (piece) => reader.added.push(piece),
      finish: () => ({ made: reader.added.join("|") }),
      drop: () => (reader.dropped = true),
    };
  };
}

describe("invoke", () => {
  it.each([
    [true, { fileName: "a.stl", filePath: "/m/a.stl", data: "AAEC" }],
    [true, null],
  ])("resolves with the result (ok %s)", async (ok, value) => {
    const call = bridge.invoke("read_model_path", { filePath: "/m/a.stl" });
    const request = lastRequest();
    expect(request).toEqual({
      id: request.id,
      kind: "invoke",
      cmd: "read_model_path",
      args: { filePath: "/m/a.stl" },
    });
    window.__vornBridge.reply(request.id, ok, value);
    await expect(call).resolves.toEqual(value);
  });

  it("rejects with the host's text unchanged", async () => {
    const call = bridge.invoke("open_url", { url: "http://x" });
    window.__vornBridge.reply(lastRequest().id, false, "Only https links can be opened.");
    await expect(call).rejects.toBe("Only https links can be opened.");
  });

  it("settles each call once, matched by id", async () => {
    const first = bridge.invoke("get_launch_model");
    const firstId = lastRequest().id;
    const second = bridge.invoke("get_launch_model");
    const secondId = lastRequest().id;
    expect(secondId).not.toBe(firstId);
    window.__vornBridge.reply(secondId, true, "second");
    window.__vornBridge.reply(firstId, true, "first");
    window.__vornBridge.reply(firstId, false, "late duplicate");
    window.__vornBridge.reply(987654, true, "nobody asked");
    await expect(first).resolves.toBe("first");
    await expect(second).resolves.toBe("second");
  });

  it("assembles a long answer sent ahead in pieces", async () => {
    const call = bridge.invoke("read_model_path", { filePath: "big.stl" });
    const { id } = lastRequest();
    const other = bridge.invoke("read_model_path", { filePath: "other.stl" });
    const otherId = lastRequest().id;
    window.__vornBridge.part(id, 0, "AAAA");
    window.__vornBridge.part(otherId, 0, "zzzz");
    window.__vornBridge.part(id, 0, "BBBB");
    window.__vornBridge.part(id, 1, "CC==");
    window.__vornBridge.reply(id, true, {
      fileName: "big.stl",
      filePath: "big.stl",
      data: window.__vornBridge.take(id, 0),
      more: window.__vornBridge.take(id, 1),
    });
    window.__vornBridge.reply(otherId, true, window.__vornBridge.take(otherId, 0));
    await expect(call).resolves.toEqual({
      fileName: "big.stl",
      filePath: "big.stl",
      data: "AAAABBBB",
      more: "CC==",
    });
    await expect(other).resolves.toBe("zzzz");
    // Taken pieces are gone.
    expect(window.__vornBridge.take(id, 0)).toBe("");
  });

  it("tells how much of a long answer has come, piece by piece, and stops telling once settled", async () => {
    const heard = [];
    const call = bridge.invoke(
      "read_model_path",
      { filePath: "big.stl" },
      { onProgress: (share) => heard.push(share) },
    );
    const { id } = lastRequest();
    const other = bridge.invoke("read_model_path", { filePath: "other.stl" });
    const otherId = lastRequest().id;
    window.__vornBridge.part(id, 0, "AAAA", 0, 4);
    window.__vornBridge.part(otherId, 0, "zzzz", 0, 2);
    window.__vornBridge.part(id, 0, "BBBB", 1, 4);
    // A host that does not count its pieces tells nothing.
    window.__vornBridge.part(id, 0, "CCCC");
    window.__vornBridge.part(id, 1, "DD==", 3, 4);
    window.__vornBridge.reply(id, true, window.__vornBridge.take(id, 0));
    window.__vornBridge.part(id, 0, "EEEE", 3, 4);
    window.__vornBridge.reply(otherId, true, window.__vornBridge.take(otherId, 0));
    await expect(call).resolves.toBe("AAAABBBBCCCC");
    await expect(other).resolves.toBe("zzzz");
    expect(heard).toEqual([0.25, 0.5, 1]);
  });

  it("hands each long text of a call that asks for it to a reader, and the reply holds what it made", async () => {
    const log = [];
    const call = bridge.invoke("read_model_path", {}, { readText: recordingReader(log) });
    const { id } = lastRequest();
    const plain = bridge.invoke("read_model_path", {});
    const plainId = lastRequest().id;
    window.__vornBridge.part(id, 0, "AAE", 0, 3, 8, "AAE=");
    window.__vornBridge.part(plainId, 0, "zz", 0, 2, 4, "zzzz");
    window.__vornBridge.part(id, 1, "QQ", 1, 3, 2, "QQ");
    window.__vornBridge.part(id, 0, "AAE=", 2, 3, 8, "AAE=");
    window.__vornBridge.part(plainId, 0, "zz", 1, 2, 4, "zzzz");
    window.__vornBridge.reply(id, true, {
      data: window.__vornBridge.take(id, 0),
      more: window.__vornBridge.take(id, 1),
    });
    window.__vornBridge.reply(plainId, true, window.__vornBridge.take(plainId, 0));
    await expect(call).resolves.toEqual({ data: { made: "AAE|AAE=" }, more: { made: "QQ" } });
    await expect(plain).resolves.toBe("zzzz");
    expect(log.map(({ size, added }) => [size, added])).toEqual([
      [{ length: 8, ending: "AAE=" }, ["AAE", "AAE="]],
      [{ length: 2, ending: "QQ" }, ["QQ"]],
    ]);
  });

  it("joins the pieces of a text that comes without its length, even for a call with a reader", async () => {
    const log = [];
    const call = bridge.invoke("read_model_path", {}, { readText: recordingReader(log) });
    const { id } = lastRequest();
    window.__vornBridge.part(id, 0, "AA", 0, 2);
    window.__vornBridge.part(id, 0, "EC", 1, 2);
    window.__vornBridge.reply(id, true, window.__vornBridge.take(id, 0));
    await expect(call).resolves.toBe("AAEC");
    expect(log).toEqual([]);
  });

  it.each([
    ["bytes", ["AAE", "CAw=="], "AAECAw==", [0, 1, 2, 3]],
    ["a failure, not a throw", ["AA!", "CAw=="], "AA!CAw==", "Base64Failure"],
  ])(
    "settles a call whose base64 is decoded on the way with its %s",
    async (_, pieces, text, want) => {
      const call = bridge.invoke("read_model_path", {}, { readText: decodeBase64Pieces });
      const { id } = lastRequest();
      pieces.forEach((piece, number) => {
        window.__vornBridge.part(id, 0, piece, number, pieces.length, text.length, text.slice(-4));
      });
      window.__vornBridge.reply(id, true, {
        fileName: "a.stl",
        data: window.__vornBridge.take(id, 0),
      });
      const { data } = await call;
      expect(data instanceof Uint8Array ? [...data] : data.name).toEqual(want);
    },
  );

  it("lets go of a reader whose text the reply did not take", async () => {
    const log = [];
    const call = bridge.invoke("read_model_path", {}, { readText: recordingReader(log) });
    const { id } = lastRequest();
    window.__vornBridge.part(id, 0, "AAAA", 0, 1, 4, "AAAA");
    window.__vornBridge.reply(id, false, "The file could not be read.");
    await expect(call).rejects.toBe("The file could not be read.");
    expect(log[0].dropped).toBe(true);
  });

  it("rejects when there is no host", async () => {
    const saved = window.webkit;
    delete window.webkit;
    try {
      await expect(bridge.invoke("get_launch_model")).rejects.toThrow(
        "The host bridge is not available",
      );
    } finally {
      window.webkit = saved;
    }
  });
});

describe("invoke with a signal", () => {
  it("gives up a call when its signal aborts: the host is told, its pieces and answer dropped", async () => {
    const load = new AbortController();
    const call = bridge.invoke("read_model_path", { filePath: "big.stl" }, { signal: load.signal });
    const { id } = lastRequest();
    const kept = bridge.invoke("read_model_path", { filePath: "next.stl" });
    const keptId = lastRequest().id;
    window.__vornBridge.part(id, 0, "AAAA");
    window.__vornBridge.part(keptId, 0, "BBBB");

    load.abort();
    await expect(call).rejects.toMatchObject({ name: "AbortError" });
    const cancel = lastRequest();
    expect(cancel).toEqual({ id: cancel.id, kind: "cancel", request: id });
    window.__vornBridge.reply(cancel.id, true, null);
    // What still comes of the given-up call is neither kept nor delivered.
    window.__vornBridge.part(id, 0, "CCCC");
    expect(window.__vornBridge.take(id, 0)).toBe("");
    window.__vornBridge.reply(id, true, "too late");
    // The other call's pieces are untouched.
    window.__vornBridge.reply(keptId, true, window.__vornBridge.take(keptId, 0));
    await expect(kept).resolves.toBe("BBBB");
  });

  it("a call given up on lets go of its readers at once, and hands them nothing more", async () => {
    const log = [];
    const load = new AbortController();
    const call = bridge.invoke(
      "read_model_path",
      {},
      { signal: load.signal, readText: recordingReader(log) },
    );
    const { id } = lastRequest();
    window.__vornBridge.part(id, 0, "AAAA", 0, 3, 12, "AAAA");
    window.__vornBridge.part(id, 1, "BBBB", 1, 3, 4, "BBBB");
    load.abort();
    await expect(call).rejects.toMatchObject({ name: "AbortError" });
    window.__vornBridge.reply(lastRequest().id, true, null);
    expect(log.map(({ added, dropped }) => [added, dropped])).toEqual([
      [["AAAA"], true],
      [["BBBB"], true],
    ]);
    // What still comes is neither handed over nor kept: the late reply takes nothing.
    window.__vornBridge.part(id, 0, "CCCC", 2, 3, 12, "AAAA");
    expect(window.__vornBridge.take(id, 0)).toBe("");
    expect(log).toHaveLength(2);
    expect(log[0].added).toEqual(["AAAA"]);
  });

  it("a signal that aborts after the answer changes nothing, and one aborted before sends nothing", async () => {
    const load = new AbortController();
    const call = bridge.invoke("get_launch_model", {}, { signal: load.signal });
    window.__vornBridge.reply(lastRequest().id, true, "answer");
    await expect(call).resolves.toBe("answer");
    const before = sent.length;
    load.abort();
    expect(sent).toHaveLength(before);

    await expect(
      bridge.invoke("get_launch_model", {}, { signal: load.signal }),
    ).rejects.toMatchObject({ name: "AbortError" });
    expect(sent).toHaveLength(before);
  });
});

describe("listen", () => {
  it("delivers events to its handler until unlistened", async () => {
    const received = [];
    const subscribing = bridge.listen("open-file", (event) => received.push(event));
    const request = lastRequest();
    expect(request).toMatchObject({ kind: "listen", event: "open-file" });
    window.__vornBridge.reply(request.id, true, 7);
    const unlisten = await subscribing;

    window.__vornBridge.emit(7, "open-file", "/m/a.stl");
    window.__vornBridge.emit(8, "open-file", "/m/not-ours.stl");
    expect(received).toEqual([{ event: "open-file", id: 7, payload: "/m/a.stl" }]);

    const stopping = unlisten();
    await Promise.resolve();
    expect(lastRequest()).toMatchObject({ kind: "unlisten", event: "open-file", listener: 7 });
    window.__vornBridge.reply(lastRequest().id, true, null);
    await stopping;
    window.__vornBridge.emit(7, "open-file", "/m/b.stl");
    expect(received).toHaveLength(1);
  });
});
