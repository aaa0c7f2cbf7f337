// @vitest-environment jsdom
// The screen after its view had to restart: the page before it noted the file it was loading in
// the session's storage, the host's event says why the page was loaded again, and the new page
// says so without opening that file by itself.
import { afterEach, describe, expect, it } from "vitest";
import { viewRestartedText } from "../../../texts.js";
import { noteLoading } from "../../../screen/flows/view-restart.js";
import { fakeHost, fakeViewer, record, settle, startScreen } from "../fixtures/screen-fakes.js";

afterEach(() => sessionStorage.clear());

describe("a page loaded again after its process ended", () => {
  it.each([
    ["at rest", "crashed", null, "The view stopped working and had to restart."],
    [
      "during a load",
      "crashed",
      "big part.stl",
      "The view stopped working and had to restart. It was loading big part.stl, which was not " +
        "opened again.",
    ],
    ["out of memory", "memory", null, "The view ran out of memory and had to restart."],
  ])("says so in the status line (%s)", async (_, reason, loading, text) => {
    if (loading) noteLoading(loading);
    const { screen, host, viewer } = startScreen();
    await settle();
    host.handlers["view-restarted"]({ payload: reason });
    expect(screen.statusMessage).toBe(text);
    expect(viewRestartedText(reason, loading ?? "")).toBe(text);
    // Nothing is opened by itself, and the note is gone.
    expect(viewer.loads).toEqual([]);
    expect(sessionStorage.length).toBe(0);
  });

  it("keeps the name of the file under way until its load ends", async () => {
    const viewer = fakeViewer({ hold: true });
    const { host } = startScreen({
      host: fakeHost({ read_model_path: record("part.stl") }),
      viewer,
    });
    await settle();
    host.handlers["open-file"]({ payload: "/models/part.stl" });
    await settle();
    expect(sessionStorage.getItem("vorn.loading-file")).toBe("part.stl");
    viewer.loads[0].resolve([{ name: "part.stl", stats: undefined }]);
    await settle();
    expect(sessionStorage.getItem("vorn.loading-file")).toBe(null);
  });

  it("a load begun before the host's word keeps the name of the file the old page loaded", async () => {
    noteLoading("old.stl");
    const host = fakeHost({ read_model_path: record("new.stl") });
    const { screen } = startScreen({ host, viewer: fakeViewer({ hold: true }) });
    await settle();
    host.handlers["open-file"]({ payload: "/models/new.stl" });
    await settle();
    host.handlers["view-restarted"]({ payload: "crashed" });
    expect(screen.errorText).toContain("It was loading old.stl");
  });
});
