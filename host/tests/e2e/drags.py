"""Drags from another program onto the viewer's window, by the X pointer: the drag source offers
files the way a file manager does. Without a window manager both windows sit at the top left,
the small source on top."""

from harness import drag_source_path, wait_for

# Over the viewer's view, clear of the drag source.
OVER_THE_VIEW = [(720, 520)]


def start_drag_source(desktop, files):
    """Starts a drag source offering `files` and waits for its window; stop it with
    desktop.stop()."""
    source = desktop.spawn([drag_source_path(), *files])
    wait_for(lambda: desktop.find_windows("vorn drag source"), 60, "the drag source")
    return source


def drag(desktop, release_at=OVER_THE_VIEW):
    """Presses on the source, moves over the viewer in steps and releases at the last point of
    `release_at`, passing the ones before."""
    desktop.xdotool("mousemove", 120, 80, "sleep", 0.3, "mousedown", 1, "sleep", 0.3)
    for x, y in ((160, 120), (260, 220), (420, 320), (600, 420), (700, 500)):
        desktop.xdotool("mousemove", x, y, "sleep", 0.15)
    for x, y in release_at:
        desktop.xdotool("mousemove", x, y, "sleep", 0.15)
    desktop.xdotool("sleep", 0.3, "mouseup", 1)
