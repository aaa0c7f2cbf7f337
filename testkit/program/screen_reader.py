"""Reading and driving the screen of the real program: its state as the page shows it, waits on
it, screenshots once the compositor has caught up, real pointer input, image comparison, and
the counting of a picture's pixels by hue."""

import colorsys
import json
import re
import subprocess
import time

import harness

LOAD_TIMEOUT = 120.0  # seconds; software rendering on a machine shared by many builds

# The page-side reader the browser tests use too; the texts it looks for come from the screen's
# text module.
_READER = (harness.source_dir() / "testkit/browser/read-screen.js").read_text()
_TEXTS = dict(re.findall(r'^export const (\w+) = "([^"]*)";$',
                         (harness.source_dir() / "ui/texts.js").read_text(), re.M))
_LABELS = {key: _TEXTS[name] for key, name in {
    "open": "OPEN_LABEL", "loading": "LOADING_LABEL", "statsPanel": "STATS_PANEL_LABEL",
    "modelList": "MODEL_LIST_LABEL", "dropOverlay": "DROP_OVERLAY_TEXT", "noModel": "NO_MODEL_TEXT",
}.items()}
READ_SCREEN = (_READER.replace("export function", "function")
               + f"\nreturn readScreenIn(document, {json.dumps(_LABELS)});")


def read_screen(viewer):
    """What the screen shows: the page-side reader's record under this suite's older names."""
    screen = viewer.eval(READ_SCREEN) or {}
    models = screen.get("models") or {}
    recovery = screen.get("recovery") or {}
    return {
        "subtitle": screen.get("subtitle"),
        "status": screen.get("status"),
        "spinning": screen.get("spin", False),
        "openLabel": screen.get("open"),
        "openDisabled": screen.get("openDisabled"),
        "stats": screen.get("stats"),
        "panelEmpty": screen.get("panelEmpty"),
        "count": models.get("count"),
        "models": models.get("entries", []),
        "recovery": recovery.get("hint"),
        "recoveryButton": recovery.get("button"),
        "emptyState": screen.get("emptyState") is not None,
        "dragging": screen.get("dragging", False),
    }


def wait_screen(viewer, predicate, what, timeout=LOAD_TIMEOUT):
    """Reads the screen until `predicate` holds for it; the failure names the last state seen."""
    last = {}

    def check():
        last["state"] = read_screen(viewer)
        return last["state"] if predicate(last["state"]) else None

    try:
        return harness.wait_for(check, timeout, what, interval=0.25)
    except AssertionError as error:
        raise AssertionError(f"{error}; the screen showed {last.get('state')}") from None


def shown(file_name, status="Ready"):
    """A predicate: the file is shown, loaded, with `status`."""
    return lambda s: (s["subtitle"] == file_name and s["status"] == status
                      and not s["spinning"] and s["stats"] is not None)


def page_count(viewer, number):
    """The number as the page's own default-locale formatter writes it."""
    return viewer.eval(f"return new Intl.NumberFormat().format({number});")


def expected_stats(viewer, vertices, faces, box):
    return {"Vertices": page_count(viewer, vertices), "Faces": page_count(viewer, faces),
            "Bounding box": box}


def save_screenshot(desktop, name, quiet=1.5, timeout=45.0):
    """Saves test-artifacts/e2e/<name>.png once the screen has caught up with the page: the
    compositor paints a while after the page changes (seconds on a loaded machine), so
    screenshots are taken until none has changed for `quiet` seconds. A screen that keeps
    moving for `timeout` seconds is saved as it is."""
    folder = harness.artifacts_dir() / "e2e"
    folder.mkdir(parents=True, exist_ok=True)
    previous = folder / f"{name}-previous.png"
    deadline = time.monotonic() + timeout
    path = desktop.screenshot(f"e2e/{name}")
    since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < quiet:
        path.replace(previous)
        time.sleep(0.3)
        path = desktop.screenshot(f"e2e/{name}")
        if difference(previous, path) > 0.0005:
            since = time.monotonic()
    previous.unlink(missing_ok=True)
    return path


def wait_picture(desktop, name, read, accept, timeout=60.0):
    """Screenshots (each once the screen rests) until `accept(read(shot))` holds, for a picture
    whose content is known: a screen at rest may not yet have begun to paint a change on a loaded
    machine. Returns the last reading, for the caller's assertions to name."""
    deadline = time.monotonic() + timeout
    while True:
        reading = read(save_screenshot(desktop, name))
        if accept(reading) or time.monotonic() > deadline:
            return reading
        time.sleep(0.5)


def pixels(path):
    """The image's pixels as (r, g, b) of 0-255, every third one: plenty for counting."""
    raw = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True,
                         timeout=60, check=True).stdout
    return [(raw[at], raw[at + 1], raw[at + 2]) for at in range(0, len(raw) - 2, 3 * 3)]


def hue_of(rgb):
    """The hue of an (r, g, b) colour of 0-255 channels, in degrees."""
    return colorsys.rgb_to_hsv(*(channel / 255 for channel in rgb))[0] * 360


def hue_counts(shown_pixels, hues, within=20):
    """How many of `shown_pixels` show each named hue of `hues` (degrees): lighting changes a
    colour's brightness, not its hue, so a pixel counts for each hue less than `within` degrees
    from its own; grey and dark pixels (the background, the grid, highlights) count for none."""
    counts = dict.fromkeys(hues, 0)
    for r, g, b in shown_pixels:
        if max(r, g, b) - min(r, g, b) < 60:
            continue
        hue = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)[0] * 360
        for name, reference in hues.items():
            if min(abs(hue - reference), 360 - abs(hue - reference)) < within:
                counts[name] += 1
    return counts


def wait_painted(desktop, name, box, reference, timeout=60.0):
    """Screenshots until the region `box` no longer looks like the crop `reference` (the screen
    has painted a change there); saves and returns the screenshot."""
    deadline = time.monotonic() + timeout
    while True:
        shot = desktop.screenshot(f"e2e/{name}")
        region = crop(shot, box, f"{name}-region")
        if difference(reference, region) > 0.02:
            return shot
        if time.monotonic() > deadline:
            raise AssertionError(f"the screen did not show the change within {timeout:.0f} s "
                                 f"({name}.png)")
        time.sleep(0.5)


class Pointer:
    """Real pointer input on the page: finds where the page's client area sits on the screen by
    moving the X pointer and reading the page's own mousemove coordinates."""

    RECORD = """
    if (!window.__e2ePointer) {
      window.__e2ePointer = { seen: null };
      document.addEventListener("mousemove", (event) => {
        window.__e2ePointer.seen = [event.clientX, event.clientY];
      }, { capture: true });
    }
    window.__e2ePointer.seen = null;
    return true;
    """

    def __init__(self, viewer, probe_at=(620, 420)):
        self.viewer = viewer
        self.desktop = viewer.desktop
        viewer.eval(self.RECORD)
        x, y = probe_at
        self.desktop.xdotool("mousemove", x - 15, y - 15, "sleep", 0.2, "mousemove", x, y)
        harness.wait_for(lambda: viewer.eval("return window.__e2ePointer.seen"), 30,
                         "the page to see the pointer")
        client = harness.settle(lambda: viewer.eval("return window.__e2ePointer.seen"))
        self.offset = (x - client[0], y - client[1])

    def rect(self, selector, index=0):
        """The element's box in screen pixels: x, y, width, height."""
        box = self.viewer.eval(f"""
            const node = document.querySelectorAll({selector!r})[{index}];
            if (!node) return null;
            const r = node.getBoundingClientRect();
            return [r.left, r.top, r.width, r.height];""")
        if box is None:
            raise AssertionError(f"no element {selector} [{index}] on the page")
        return (round(box[0] + self.offset[0]), round(box[1] + self.offset[1]),
                round(box[2]), round(box[3]))

    def hover(self, selector, index=0):
        x, y, width, height = self.rect(selector, index)
        self.desktop.xdotool("mousemove", x + width // 2, y + height // 2, "sleep", 0.2)

    def click(self, selector, index=0):
        self.hover(selector, index)
        self.desktop.xdotool("click", 1)


def crop(path, box, name):
    """Cuts `box` (x, y, width, height) out of a screenshot into test-artifacts/e2e/<name>.png."""
    x, y, width, height = box
    out = harness.artifacts_dir() / "e2e" / f"{name}.png"
    result = subprocess.run(["convert", str(path), "-crop", f"{width}x{height}+{x}+{y}",
                             "+repage", str(out)], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"convert failed: {result.stderr.strip()}")
    return out


def difference(first, second):
    """Normalised root-mean-square difference of two images of one size, 0 (same) to 1."""
    result = subprocess.run(["compare", "-metric", "RMSE", str(first), str(second), "null:"],
                            capture_output=True, text=True, timeout=60)
    if result.returncode not in (0, 1):
        raise AssertionError(f"compare failed: {result.stderr.strip()}")
    return float(result.stderr.split("(")[1].split(")")[0])


def launch_again(desktop, *args, cwd=None):
    """Runs a second launch of the program to its end; returns (exit code, seconds)."""
    started = time.monotonic()
    result = subprocess.run([str(harness.viewer_path()), *map(str, args)], cwd=cwd,
                            env=desktop.env(), capture_output=True, text=True, timeout=120)
    return result.returncode, time.monotonic() - started
