import { describe, expect, it } from "vitest";
import { commands, events, keys } from "../../bridge-words.js";

// The words the page sends and listens for are the ones the host answers to today, as the host's
// own tests and the Windows side write them.
describe("the bridge's words", () => {
  it.each([
    ["commands", "getLaunchModel", "get_launch_model"],
    ["commands", "readModelPath", "read_model_path"],
    ["commands", "openModelFile", "open_model_file"],
    ["commands", "openInDefaultApp", "open_in_default_app"],
    ["commands", "openUrl", "open_url"],
    ["commands", "savePicture", "save_picture"],
    ["commands", "sideFileRoute", "side_file_route"],
    ["events", "openFile", "open-file"],
    ["events", "refusal", "refusal"],
    ["events", "viewRestarted", "view-restarted"],
    ["keys", "fileName", "fileName"],
    ["keys", "filePath", "filePath"],
    ["keys", "data", "data"],
    ["keys", "route", "route"],
    ["keys", "size", "size"],
    ["keys", "byRoute", "byRoute"],
    ["keys", "url", "url"],
  ])("%s.%s travels as %s", (group, name, wire) => {
    expect({ commands, events, keys }[group][name]).toBe(wire);
  });

  it("holds no word the page does not know, and none can be changed", () => {
    expect(Object.keys(commands)).toHaveLength(7);
    expect(Object.keys(events)).toHaveLength(3);
    expect(Object.keys(keys)).toHaveLength(7);
    expect(Object.isFrozen(commands) && Object.isFrozen(events) && Object.isFrozen(keys)).toBe(
      true,
    );
  });
});
