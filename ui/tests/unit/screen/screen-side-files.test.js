// The screen asks the host for the side-file route of a glTF or OBJ model opened from a path,
// hands the reader to the viewer, and says in the status line what could not be read.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  dropEvent,
  droppedFile,
  fakeHost,
  fakeViewer,
  record,
  settle,
  startScreen,
  stats,
} from "../fixtures/screen-fakes.js";

const ROUTE = "/.well-known/vorn-side/abc/";
const DROP_ROUTE_TYPE = "application/x-vorn-side-route";

describe("side files", () => {
  afterEach(() => vi.unstubAllGlobals());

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

  it("a dropped file without a route from the drop, which has no path, asks for nothing", async () => {
    const host = fakeHost({ side_file_route: ROUTE });
    const { screen, viewer } = startScreen({ host });
    await screen.handleDrop(dropEvent([droppedFile("scene.gltf")]));
    expect(host.calls.filter(([name]) => name === "side_file_route")).toEqual([]);
    expect(viewer.loads[0].sideFiles).toBeUndefined();
  });

  it.for([
    ["scene.gltf", true],
    ["box.OBJ", true],
    ["part.stl", false],
  ])(
    "a dropped %s reads its side files from the route the drop brings: %s",
    async ([name, reads]) => {
      const fetched = [];
      vi.stubGlobal("fetch", async (url) => {
        fetched.push(url);
        return new Response("", { status: 404 });
      });
      const host = fakeHost({ side_file_route: "/.well-known/vorn-side/other/" });
      const { screen, viewer } = startScreen({ host });
      const dropped = dropEvent([droppedFile(name)], { [DROP_ROUTE_TYPE]: ROUTE });
      await screen.handleDrop(dropped);
      expect(host.calls.filter(([call]) => call === "side_file_route")).toEqual([]);
      const { sideFiles } = viewer.loads[0];
      expect(Boolean(sideFiles)).toBe(reads);
      await sideFiles?.read("scene.bin", "buffer");
      expect(fetched).toEqual(reads ? [`${ROUTE}scene.bin`] : []);
    },
  );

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
