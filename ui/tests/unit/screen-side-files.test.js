// The screen asks the host for the side-file route of a glTF or OBJ model opened from a path,
// hands the reader to the viewer, and says in the status line what could not be read.
import { describe, expect, it } from "vitest";
import {
  dropEvent,
  droppedFile,
  fakeHost,
  fakeViewer,
  record,
  settle,
  startScreen,
  stats,
} from "./fixtures/screen-fakes.js";

const ROUTE = "/.well-known/vorn-side/abc/";

describe("side files", () => {
  it.for([
    ["scene.gltf", true],
    ["scene.GLB", true],
    ["box.obj", true],
    ["part.stl", false],
    ["part.3mf", false],
    ["part.ply", false],
  ])("%s opened from a path asks for the route: %s", async ([fileName, asks]) => {
    const host = fakeHost({ read_model_path: record(fileName), side_file_route: ROUTE });
    const { screen, viewer } = startScreen({ host });
    await screen.openPath(`/m/${fileName}`);
    const routeCalls = host.calls.filter(([name]) => name === "side_file_route");
    expect(routeCalls).toEqual(asks ? [["side_file_route", { filePath: `/m/${fileName}` }]] : []);
    expect(Boolean(viewer.loads[0].sideFiles)).toBe(asks);
  });

  it("a dropped file, which has no path, asks for nothing", async () => {
    const host = fakeHost({ side_file_route: ROUTE });
    const { screen, viewer } = startScreen({ host });
    await screen.handleDrop(dropEvent([droppedFile("scene.gltf")]));
    expect(host.calls.filter(([name]) => name === "side_file_route")).toEqual([]);
    expect(viewer.loads[0].sideFiles).toBeUndefined();
  });

  it.for([
    ["no route", null],
    ["a failing command", new Error("Unknown command")],
  ])("%s loads the model without side files", async ([, answer]) => {
    const host = fakeHost({ read_model_path: record("scene.gltf"), side_file_route: answer });
    const { screen, viewer } = startScreen({ host });
    await screen.openPath("/m/scene.gltf");
    expect(viewer.loads[0].sideFiles).toBeUndefined();
    expect([screen.statusText, screen.errorText]).toEqual(["Ready", ""]);
  });

  it("the status line names what the viewer could not read", async () => {
    const viewer = fakeViewer({ hold: true });
    const host = fakeHost({ get_launch_model: record("box.obj"), side_file_route: ROUTE });
    const { screen } = startScreen({ host, viewer });
    while (viewer.loads.length === 0) await settle();
    const [load] = viewer.loads;
    load.sideFiles.note("texture", "label.png", false, "No such file beside the model.");
    load.resolve([{ name: "box.obj", stats: stats(12) }]);
    await settle();
    expect(screen.statusText).toBe("Ready · 1 texture missing (label.png)");
  });
});
