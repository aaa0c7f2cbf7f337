"""Drags from another program onto the viewer's window, by the X pointer: the drag source offers
files the way a file manager does. Without a window manager both windows sit at the top left,
the small source on top.

The source tells its state through a file (see drag_source.c): the drag starts only once its
window is on the X server, and the button is released over the viewer only once the viewer's
acceptance of the drop has reached the source. Released earlier, GTK cancels the drag and
nothing is dropped, which a loaded machine, slow to answer a drag's moves, makes likely."""

from harness import drag_source_path, wait_for

# Over the viewer's view, clear of the drag source.
OVER_THE_VIEW = [(720, 520)]
# From the source's window over the viewer, in steps.
ACROSS = [(160, 120), (260, 220), (420, 320), (600, 420), (700, 500)]


def _state_path(desktop):
    return desktop.folder / "drag-source.state"


def drag_state(desktop):
    """The state the drag source last wrote ("ready", "dragging", "accepted", "dropped",
    "cancelled"), or None."""
    try:
        return _state_path(desktop).read_text()
    except FileNotFoundError:
        return None


def start_drag_source(desktop, files):
    """Starts a drag source offering `files` and waits until its window is on the display; stop
    it with desktop.stop(). One drag source at a time per desktop."""
    _state_path(desktop).unlink(missing_ok=True)
    source = desktop.spawn([drag_source_path(), *files],
                           VORN_DRAG_STATE=str(_state_path(desktop)))
    wait_for(lambda: drag_state(desktop) == "ready", 60, "the drag source's window")
    return source


def press_and_move(desktop, points=()):
    """Presses on the source and moves over the viewer in steps, then through `points`."""
    desktop.xdotool("mousemove", 120, 80, "sleep", 0.3, "mousedown", 1, "sleep", 0.3)
    for x, y in [*ACROSS, *points]:
        desktop.xdotool("mousemove", x, y, "sleep", 0.15)


def release(desktop, accepted=True):
    """Releases the button; with `accepted`, first waits until the viewer has accepted the drop
    (as the source knows it), so that the release drops."""
    if accepted:
        wait_for(lambda: drag_state(desktop) == "accepted", 60, "the viewer to accept the drop")
    desktop.xdotool("sleep", 0.3, "mouseup", 1)


def drag(desktop, release_at=OVER_THE_VIEW, accepted=True):
    """Presses on the source, moves over the viewer in steps and releases at the last point of
    `release_at`, passing the ones before; `accepted=False` for a release where nothing takes
    the drop."""
    press_and_move(desktop, release_at)
    release(desktop, accepted)
