// Saving a picture of the view from the screen: what the host is handed, and what the status line
// says after a save, a cancel or a failure.
import { describe, expect, it } from "vitest";
import { encodeBase64 } from "../../../format.js";
import { pictureFileName } from "../../../screen/flows/save-picture.js";
import { toolForKey } from "../../../tools/keys.js";
import { pictureTool } from "../../../tools/picture-tool.js";
import { toolList } from "../../../tools/tool-list.js";
import { deferred, fakeHost, settle, startScreen } from "../fixtures/screen-fakes.js";

const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10, 0, 0, 0, 13, 255, 0, 1]);

// Draws PNG and records what it was asked for.
function fakeDrawing(result = PNG) {
  const drawing = { asked: [] };
  drawing.draw = async (viewer, options) => {
    drawing.asked.push({ viewer, options });
    if (result instanceof Error) throw result;
    return result;
  };
  return drawing;
}

async function screenWith({ answer, drawn, shown = "" } = {}) {
  const host = fakeHost({ save_picture: answer });
  const drawing = fakeDrawing(drawn);
  const started = startScreen({ host, drawPicture: drawing.draw });
  await settle();
  started.screen.currentFileName = shown;
  started.screen.shownFileName = shown;
  started.screen.statusText = shown ? "Ready" : started.screen.statusText;
  return { ...started, drawing };
}

const saveCalls = (host) => host.calls.filter(([name]) => name === "save_picture");

describe("saving a picture", () => {
  it("hands the host the drawn PNG and a name after the model, and says where it went", async () => {
    const { screen, host, viewer, drawing } = await screenWith({
      answer: "/home/u/Pictures/bracket v2.png",
      shown: "bracket v2.stl",
    });
    screen.errorText = "an old failure";
    await screen.savePicture({ scale: 2, background: false });
    expect(drawing.asked).toEqual([{ viewer, options: { scale: 2, background: false } }]);
    expect(saveCalls(host)).toEqual([
      ["save_picture", { fileName: "bracket v2.png", data: encodeBase64(PNG) }],
    ]);
    expect([screen.statusMessage, screen.errorText]).toEqual([
      "Picture saved: /home/u/Pictures/bracket v2.png",
      "",
    ]);
    expect(screen.picture.isSaving).toBe(false);
  });

  it("is named after the model the view shows, not after a file that failed to load", async () => {
    const { screen, host } = await screenWith({ answer: null, shown: "plate.stl" });
    screen.currentFileName = "broken.3mf";
    await screen.savePicture({ scale: 1, background: true });
    expect(saveCalls(host)[0][1].fileName).toBe("plate.png");
  });

  it("changes nothing on the screen when the user cancels the dialog", async () => {
    const { screen, host } = await screenWith({ answer: null, shown: "cube.stl" });
    await screen.savePicture({ scale: 1, background: true });
    expect(saveCalls(host)).toHaveLength(1);
    expect([screen.statusMessage, screen.errorText]).toEqual(["Ready", ""]);
  });

  it.each([
    ["the host's refusal", { answer: new Error("Permission denied (os error 13)") }],
    ["the drawing's failure", { drawn: new Error("A picture of 40000 × 20 pixels is too large") }],
  ])("shows %s in the status line and keeps the model", async (_, setup) => {
    const { screen } = await screenWith({ ...setup, shown: "cube.stl" });
    await screen.savePicture({ scale: 1, background: true });
    const expected = (setup.answer ?? setup.drawn).message;
    expect([screen.statusMessage, screen.currentFileName]).toEqual([expected, "cube.stl"]);
    expect(screen.picture.isSaving).toBe(false);
  });

  it("saves one picture at a time: a request while the dialog is open is dropped", async () => {
    const dialog = deferred();
    const { screen, host } = await screenWith({ answer: dialog });
    const first = screen.savePicture({ scale: 1, background: true });
    await settle();
    expect(screen.picture.isSaving).toBe(true);
    await screen.savePicture({ scale: 2, background: true });
    expect(saveCalls(host)).toHaveLength(1);
    dialog.resolve("/tmp/view.png");
    await first;
    expect(screen.statusMessage).toBe("Picture saved: /tmp/view.png");
  });

  it("says why there is no view to take a picture of", async () => {
    const host = fakeHost();
    const drawing = fakeDrawing();
    const { screen } = startScreen({
      host,
      drawPicture: drawing.draw,
      viewerFailure: new Error("no graphics"),
    });
    await settle();
    screen.errorText = "";
    await screen.savePicture({ scale: 1, background: true });
    expect(screen.errorText).toBe("The 3D view could not start: no graphics");
    expect([drawing.asked, saveCalls(host)]).toEqual([[], []]);
  });
});

describe("the picture's suggested name", () => {
  it.each([
    ["cube.stl", "cube.png"],
    ["Bracket.v2.3MF", "Bracket.v2.png"],
    ["noextension", "noextension.png"],
    [".hidden", "view.png"],
    ["", "view.png"],
    ["odd/name\\x.obj", "odd_name_x.png"],
  ])("%s gives %s", (model, picture) => {
    expect(pictureFileName(model)).toBe(picture);
  });
});

describe("base64 of the picture", () => {
  it("is the same with and without the engine's own encoder", () => {
    const bytes = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7919) % 256);
    const fallback = encodeBase64(bytes, null);
    expect(fallback).toBe(Buffer.from(bytes).toString("base64"));
    expect(encodeBase64(Uint8Array.from([0, 1, 2, 3, 4]), null)).toBe("AAECAwQ=");
    expect(
      encodeBase64(bytes, function () {
        return `native ${this.length}`;
      }),
    ).toBe("native 70000");
  });
});

describe("the strip's picture tool", () => {
  const context = (screen) => ({ screen, tools: {} });
  const item = (id) => pictureTool.items.find((entry) => entry.id === id);

  it("saves with the choices made in its menu, by its item and by F12", async () => {
    const { screen, host, drawing } = await screenWith({ answer: "/tmp/a.png" });
    expect([screen.picture.scale, screen.picture.background]).toEqual([1, true]);
    item("picture-2x").run(context(screen));
    item("picture-background").run(context(screen));
    expect(item("picture-2x").pressed(context(screen))).toBe(true);
    expect(item("picture-1x").pressed(context(screen))).toBe(false);
    expect(item("picture-background").pressed(context(screen))).toBe(false);
    await toolForKey(toolList, "F12").run(context(screen));
    item("picture-1x").run(context(screen));
    await item("picture-save").run(context(screen));
    expect(drawing.asked.map(({ options }) => options)).toEqual([
      { scale: 2, background: false },
      { scale: 1, background: false },
    ]);
    expect(saveCalls(host)).toHaveLength(2);
  });
});
