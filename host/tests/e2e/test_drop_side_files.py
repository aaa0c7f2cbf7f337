"""Models with files beside them, dropped from another program onto the real program: the
separate glTF shows its texture and the OBJ its material colours (read back from screenshots),
and references that leave the dropped model's folder are refused without the file being opened,
which strace, watching every open of the program, shows."""

import harness
from drags import drag, drag_state, start_drag_source
from harness import wait_for
from side_file_checks import SideFileCases


class DroppedSideFiles(SideFileCases, harness.ViewerSuite):
    desktop_label = "drop-side-files"

    def open_model(self, path):
        """Drags `path` from another program onto the view; the drag source is gone once its
        drop has ended, so that it covers none of the view. (A refused file never shows its
        name: the window keeps naming the model it still shows.)"""
        source = start_drag_source(self.desktop, [path])
        try:
            drag(self.desktop)
            wait_for(lambda: drag_state(self.desktop) == "dropped", 60, f"{path.name} dropped")
        finally:
            self.desktop.stop(source)


if __name__ == "__main__":
    harness.main()
