// @vitest-environment jsdom
// The view tools' keys, the key card made from the tool list, the up axis tool's name, and the
// remembered up axis.
import { describe, expect, it } from "vitest";
import { isToolKeyEvent, keyCardLines, toolForKey } from "../../../tools/keys.js";
import { toolList } from "../../../tools/tool-list.js";
import { readUpAxis, UP_AXIS_KEY, writeUpAxis } from "../../../tools/up-axis-choice.js";
import { fixedUpAxis } from "../../../viewer/up-axis.js";
import { formatOf, supportedExtensions } from "../../../formats.js";

function keyEvent(key, target, init = {}) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("which key presses are the tools'", () => {
  const place = (html) => {
    document.body.innerHTML = html;
    return document.body.querySelector("#at");
  };

  it.each([
    ["the page itself", "<div id='at'></div>", true],
    ["a button", "<button id='at'>b</button>", true],
    ["a text field", "<input id='at'>", false],
    ["a text area", "<textarea id='at'></textarea>", false],
    ["a select", "<select id='at'></select>", false],
    ["editable text", "<div contenteditable='true'><span id='at'></span></div>", false],
    ["a dialog", "<div role='dialog'><button id='at'>x</button></div>", false],
    ["the page under a modal dialog", "<div id='at'></div><div aria-modal='true'></div>", false],
  ])("in %s: %s", (_, html, expected) => {
    const event = keyEvent("1", place(html));
    expect(isToolKeyEvent(event)).toBe(expected);
  });

  it.each([["ctrlKey"], ["altKey"], ["metaKey"]])("not with %s held", (modifier) => {
    const event = keyEvent("1", place("<div id='at'></div>"), { [modifier]: true });
    expect(isToolKeyEvent(event)).toBe(false);
  });

  it("a key another handler took is left alone", () => {
    const target = place("<div id='at'></div>");
    target.addEventListener("keydown", (event) => event.preventDefault());
    expect(isToolKeyEvent(keyEvent("1", target))).toBe(false);
  });
});

describe("the tool list", () => {
  it.each([
    ["Home", "reset"],
    ["1", "view-front"],
    ["2", "view-back"],
    ["3", "view-left"],
    ["4", "view-right"],
    ["5", "view-top"],
    ["6", "view-bottom"],
    ["7", "view-iso"],
    ["o", "projection"],
    ["O", "projection"],
    ["u", "up-axis"],
    ["d", "display"],
    ["s", "section"],
    ["M", "measure"],
    ["Escape", "clear-measurement"],
    ["F12", "picture-save"],
    ["?", "keys"],
  ])("%s runs %s", (key, id) => {
    expect(toolForKey(toolList, key)?.id).toBe(id);
  });

  it("no key runs two tools, and unknown keys run none", () => {
    const keys = keyCardLines(toolList).map((line) => line.keys.toLowerCase());
    expect(new Set(keys).size).toBe(keys.length);
    expect(toolForKey(toolList, "8")).toBeNull();
    expect(toolForKey(toolList, "Enter")).toBeNull();
  });

  it("the key card lists every key with its tool", () => {
    const lines = keyCardLines(toolList);
    expect(lines.map((line) => line.keys)).toEqual([
      "Home",
      "1",
      "2",
      "3",
      "4",
      "5",
      "6",
      "7",
      "O",
      "U",
      "D",
      "S",
      "M",
      "Escape",
      "F12",
      "?",
    ]);
    expect(lines[1].label).toBe("Front view");
    expect(lines.every((line) => line.label.length > 0)).toBe(true);
    for (const tool of toolList.filter((entry) => entry.icon)) expect(tool.label).toBeTruthy();
  });
});

describe("the up axis tool's name", () => {
  const upAxisTool = () => toolList.find((tool) => tool.id === "up-axis");
  const named = () => /^Up axis Y or Z \((.+)\)$/.exec(upAxisTool().label)[1].split(", ");

  it("lists once each format whose files follow the chosen axis, in the format table's order", () => {
    const following = supportedExtensions
      .filter((extension) => fixedUpAxis(`part.${extension}`) === null)
      .map((extension) => formatOf(`part.${extension}`).name);
    expect(named()).toEqual([...new Set(following)]);
  });

  it.each([
    ["STL", true],
    ["OBJ", true],
    ["PLY", true],
    ["OFF", true],
    ["FBX", true],
    ["STEP", true],
    ["3MF", false],
    ["glTF", false],
    ["GLB", false],
    ["DAE", false],
    ["VRML", false],
  ])("%s is named: %s", (name, listed) => {
    expect(named().includes(name)).toBe(listed);
  });

  it("is the tooltip of the button while no file fixes the axis", () => {
    expect(upAxisTool().title({ screen: { shownFileName: "part.stl" } })).toBe(upAxisTool().label);
    expect(upAxisTool().title({ screen: { shownFileName: "part.3mf" } })).toMatch(
      /^Up axis Y or Z \(.+\) · Up axis Z, as the file's format sets it$/,
    );
  });
});

describe("the display modes beside a point cloud", () => {
  const display = toolList.find((tool) => tool.id === "display");
  it.each([
    ["no model", undefined, false],
    ["a mesh", { vertices: 8, faces: 12 }, false],
    ["faces and points", { vertices: 8, faces: 1, points: 5 }, false],
    ["a point cloud", { vertices: 5, faces: 0, points: 5 }, true],
  ])("with %s: off %s", (_, currentStats, off) => {
    const context = { screen: { currentStats } };
    expect(display.disabled(context)).toBe(off);
    const title = display.title(context);
    expect(title.startsWith(display.label)).toBe(true);
    expect(title.includes("point cloud")).toBe(off);
  });
});

describe("the remembered up axis", () => {
  const memory = () => {
    const values = new Map();
    return {
      getItem: (key) => values.get(key) ?? null,
      setItem: (key, value) => values.set(key, String(value)),
    };
  };

  it("is Y until Z is chosen, and Z after", () => {
    const storage = memory();
    expect(readUpAxis(storage)).toBe("y");
    writeUpAxis(storage, "z");
    expect(storage.getItem(UP_AXIS_KEY)).toBe("z");
    expect(readUpAxis(storage)).toBe("z");
  });

  it("falls back to Y on a stored value it does not know, and without storage", () => {
    const storage = memory();
    storage.setItem(UP_AXIS_KEY, "sideways");
    expect(readUpAxis(storage)).toBe("y");
    expect(readUpAxis(null)).toBe("y");
    const refusing = {
      getItem() {
        throw new Error("denied");
      },
      setItem() {
        throw new Error("full");
      },
    };
    expect(readUpAxis(refusing)).toBe("y");
    expect(() => writeUpAxis(refusing, "z")).not.toThrow();
  });
});
