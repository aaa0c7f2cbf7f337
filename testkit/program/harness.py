"""Runs the real program for the end-to-end tests and the benchmarks: a private X server (Xvfb)
and session bus, the viewer started with arguments and its own XDG folders, the test-build probe to
read what the page shows, screenshots into test-artifacts/, and every process ended afterwards.

Python 3 standard library only. CTest sets the paths through the environment:
  VORN_VIEWER       the executable, built with -DVORN_TEST_PROBE=ON
  VORN_SOURCE_DIR   the repository root
  VORN_DIST_DIR     the UI build that the executable embeds
  VORN_DRAG_SOURCE  the tests' drag-source program
  VORN_ARTIFACTS    where screenshots go (default: <repository>/test-artifacts)
"""

import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from page_client import install_client

STARTUP_TIMEOUT = 60.0  # seconds; a loaded CI machine renders in software
SCREEN = "1920x1080x24"


def _env_path(name, default=None):
    value = os.environ.get(name)
    if value:
        return Path(value)
    if default is not None:
        return Path(default)
    raise unittest.SkipTest(f"{name} is not set; run these tests through CTest")


def viewer_path():
    return _env_path("VORN_VIEWER")


def source_dir():
    return _env_path("VORN_SOURCE_DIR", Path(__file__).resolve().parents[2])


def run_node(*args, timeout=120):
    """Runs Node on `args` (a script and its arguments) in the source folder; its output."""
    return subprocess.run([shutil.which("node") or "node", *map(str, args)], cwd=source_dir(),
                          check=True, capture_output=True, text=True, timeout=timeout).stdout


def dist_dir():
    return _env_path("VORN_DIST_DIR", source_dir() / "dist")


def drag_source_path():
    return _env_path("VORN_DRAG_SOURCE")


def artifacts_dir():
    folder = _env_path("VORN_ARTIFACTS", source_dir() / "test-artifacts")
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def wait_for(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def settle(read, timeout=15.0, quiet=1.0, interval=0.2):
    """Reads `read()` until it has not changed for `quiet` seconds; returns that value."""
    deadline = time.monotonic() + timeout
    value = read()
    since = time.monotonic()
    while time.monotonic() - since < quiet:
        if time.monotonic() > deadline:
            raise AssertionError(f"still changing after {timeout:.0f} s: {value!r}")
        time.sleep(interval)
        latest = read()
        if latest != value:
            value, since = latest, time.monotonic()
    return value


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _own_session():
    """Runs in each child before it starts: a session of its own (so that it and everything it
    starts can be ended together), and an end of its own when the test process dies, even by
    SIGKILL from a CTest time-out."""
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def _stop(process, grace=5.0):
    """Ends a process started with its own session, and everything it started."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


class Desktop:
    """A private X display and session bus, with a scratch folder for XDG data and files."""

    def __init__(self, name, session_bus=True, bus_policy=None):
        """`bus_policy`: extra <policy> XML for the session bus, e.g. to refuse a name."""
        self.name = name
        self.session_bus = session_bus
        self.bus_policy = bus_policy
        self.folder = Path(tempfile.mkdtemp(prefix=f"vorn-e2e-{name}-"))
        self.display = None
        self.bus_address = None
        self._xvfb = None
        self._bus = None

    def __enter__(self):
        try:
            self._start_xvfb()
            if self.session_bus:
                self._start_bus()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_own_session)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"

    def _start_bus(self):
        config = ["--session"]
        if self.bus_policy:
            path = self.folder / "bus.conf"
            path.write_text(
                '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                "<busconfig><include>/usr/share/dbus-1/session.conf</include>"
                f"{self.bus_policy}</busconfig>\n")
            config = [f"--config-file={path}"]
        self._bus = subprocess.Popen(
            ["dbus-daemon", *config, "--nofork", "--print-address=1",
             f"--address=unix:dir={self.folder}"],
            env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            preexec_fn=_own_session)
        self.bus_address = self._bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("the session bus did not start")

    def env(self, **overrides):
        """The environment of a program on this desktop: only what it needs, nothing inherited
        that could reach the user's own session."""
        env = {key: os.environ[key] for key in ("PATH", "LANG", "LC_ALL") if key in os.environ}
        home = self.folder / "home"
        runtime = self.folder / "runtime"
        for folder in (home, runtime):
            folder.mkdir(mode=0o700, exist_ok=True)
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(runtime),
                   XDG_DATA_HOME=str(self.folder / "data"),
                   XDG_CONFIG_HOME=str(self.folder / "config"),
                   XDG_CACHE_HOME=str(self.folder / "cache"),
                   GDK_BACKEND="x11", DISPLAY=self.display,
                   # No accessibility bus: it would be looked for on the session bus and stall.
                   NO_AT_BRIDGE="1", GTK_A11Y="none")
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        for key, value in overrides.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def run(self, args, timeout=30, **kwargs):
        """Runs a short command on this display."""
        return subprocess.run(args, env=self.env(), capture_output=True, text=True,
                              timeout=timeout, **kwargs)

    def spawn(self, args, **env):
        """Starts a program on this display, with `env` added to its environment; it is ended
        with the test at the latest."""
        return subprocess.Popen([str(arg) for arg in args], env=self.env(**env),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                preexec_fn=_own_session)

    def stop(self, process):
        _stop(process)

    def xdotool(self, *args):
        result = self.run(["xdotool", *map(str, args)])
        if result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout.strip()

    def toplevel_windows(self):
        """The root's mapped children and their sizes; without a window manager a dialog is one."""
        tree = self.run(["xwininfo", "-root", "-children"]).stdout
        windows = {}
        for line in tree.splitlines():
            fields = line.split()
            if not fields or not fields[0].startswith("0x"):
                continue
            size = next((f for f in fields if "x" in f and "+" in f and f[0].isdigit()), None)
            if size is None:
                continue
            width, height = size.split("+")[0].split("x")
            windows[int(fields[0], 16)] = (int(width), int(height))
        return windows

    def wait_dialog(self, known):
        """Waits for a top-level window larger than 100 by 100 that is not one of `known` (the
        open-file dialog) and returns it."""

        def dialog_window():
            others = [w for w, (width, height) in self.toplevel_windows().items()
                      if w not in known and width > 100 and height > 100]
            return others[0] if others else None

        return wait_for(dialog_window, 60, "the open-file dialog")

    def type_into(self, window, *keys, text=None):
        """Focuses `window`, presses each of `keys`, then types `text` when given."""
        self.xdotool("windowfocus", "--sync", window)
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
        if text is not None:
            self.xdotool("type", "--delay", "20", text)

    def window_size(self, window):
        """The X window's size as the X server has it."""
        geometry = self.xdotool("getwindowgeometry", window)
        width, height = geometry.split("Geometry:")[1].split()[0].split("x")
        return int(width), int(height)

    def window_property(self, window, name):
        """The X property `name` of `window` as xprop prints its value ("" when unset)."""
        result = self.run(["xprop", "-id", str(window), name])
        if result.returncode != 0:
            raise AssertionError(f"xprop {name}: {result.stderr.strip()}")
        line = result.stdout.strip()
        return line.split("=", 1)[1].strip() if "=" in line else line.split(":", 1)[-1].strip()

    def owner_of(self, window):
        """The window that `window` is transient for (WM_TRANSIENT_FOR), or None."""
        value = self.window_property(window, "WM_TRANSIENT_FOR")
        marker = "window id # "
        return int(value.split(marker, 1)[1].split()[0], 16) if marker in value else None

    def window_name(self, window):
        return self.run(["xdotool", "getwindowname", str(window)]).stdout.strip()

    def find_windows(self, title):
        result = self.run(["xdotool", "search", "--name", f"^{title}$"])
        return [int(line) for line in result.stdout.split()]

    def screenshot(self, name):
        """Saves the whole screen as test-artifacts/<name>.png and returns the path."""
        path = artifacts_dir() / f"{name}.png"
        result = self.run(["import", "-window", "root", str(path)], timeout=60)
        if result.returncode != 0:
            raise AssertionError(f"screenshot failed: {result.stderr.strip()}")
        return path

    def file(self, name, content):
        """Writes a file into the scratch folder and returns its path."""
        path = self.folder / "files" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
        return path

    def close(self):
        _stop(self._bus)
        if self._bus is not None:
            self._bus.stdout.close()
        _stop(self._xvfb)
        shutil.rmtree(self.folder, ignore_errors=True)


class ViewerSuite(unittest.TestCase):
    """A test class that shares one Desktop and one Viewer. A class that names `desktop_name`
    has both started for it: the viewer runs with `launch_arguments()` (files it writes on the
    desktop first) and `viewer_env`, in the desktop's folder `working_folder` (made first, kept
    as `cls.files`) when one is named, with the bridge client of `page_client` installed when
    `bridge_client` is set; `prepare()` then runs against the loaded viewer. When any step
    fails, what has started is ended."""

    desktop = None
    viewer = None
    desktop_name = None
    working_folder = None
    viewer_env = None
    bridge_client = False

    @classmethod
    def launch_arguments(cls):
        return []

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def setUpClass(cls):
        if cls.desktop_name is None:
            return
        cls.desktop = Desktop(cls.desktop_name).__enter__()
        try:
            cwd = None
            if cls.working_folder is not None:
                cls.files = cwd = cls.desktop.folder / cls.working_folder
                cwd.mkdir(parents=True, exist_ok=True)
            cls.viewer = Viewer(cls.desktop, cls.launch_arguments(), cwd=cwd, env=cls.viewer_env)
            cls.viewer.wait_loaded()
            if cls.bridge_client:
                install_client(cls.viewer)
            cls.prepare()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.viewer is not None:
            cls.viewer.close()
        if cls.desktop is not None:
            cls.desktop.close()


class ProbeError(AssertionError):
    pass


class Viewer:
    """The program under test on a Desktop, read through its probe socket."""

    def __init__(self, desktop, args=(), cwd=None, env=None):
        self.desktop = desktop
        self.probe_dir = Path(tempfile.mkdtemp(prefix="probe-", dir=desktop.folder))
        self.log_path = desktop.folder / f"viewer-{self.probe_dir.name}.log"
        self._log = open(self.log_path, "w")
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(
            [str(viewer_path()), *map(str, args)], cwd=cwd,
            env=desktop.env(VORN_TEST_PROBE_DIR=str(self.probe_dir), **(env or {})),
            stdout=self._log, stderr=subprocess.STDOUT, preexec_fn=_own_session)
        self._socket = None
        self._stream = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def log(self):
        self._log.flush()
        return self.log_path.read_text(errors="replace")

    def _connect(self):
        if self.process.poll() is not None:
            raise AssertionError(
                f"the viewer ended with {self.process.returncode}:\n{self.log()}")
        path = self.probe_dir / "probe.sock"
        if not path.exists():
            return False
        sock = socket.socket(socket.AF_UNIX)
        try:
            sock.connect(str(path))
        except OSError:
            sock.close()
            return False
        self._socket = sock
        self._stream = sock.makefile("rw", encoding="utf-8")
        return True

    def request(self, op, **fields):
        if self._stream is None:
            wait_for(self._connect, STARTUP_TIMEOUT, "the viewer's probe")
        self._stream.write(json.dumps({"op": op, **fields}) + "\n")
        self._stream.flush()
        line = self._stream.readline()
        if not line:
            raise AssertionError(f"the probe closed; the viewer's output:\n{self.log()}")
        answer = json.loads(line)
        if not answer["ok"]:
            raise ProbeError(answer["error"])
        return answer["value"]

    def eval(self, body):
        """Runs `body` as the body of an async function in the page; returns its JSON result."""
        return self.request("eval", body=body)

    def window(self):
        return self.request("window")

    def wait_loaded(self, timeout=STARTUP_TIMEOUT):
        """Waits until the page has loaded and its screen is mounted (again, after the page was
        loaded anew: the probe's connection is kept)."""
        if self._stream is None:
            wait_for(self._connect, timeout, "the viewer's window")

        def mounted():
            try:
                return self.eval(
                    "return document.readyState === 'complete' && "
                    "document.querySelector('#app')?.childElementCount > 0")
            except ProbeError:
                return False  # the document is still being replaced

        wait_for(mounted, timeout, "the page to load")
        return self

    def x_window(self):
        """The X window id of the main window."""
        return wait_for(lambda: self.desktop.find_windows("VORN 3D Viewer"), STARTUP_TIMEOUT,
                        "the main window on the display")[0]

    def wait_exit(self, timeout=30):
        return self.process.wait(timeout=timeout)

    def close(self):
        if self._stream is not None:
            try:
                self._stream.close()
                self._socket.close()
            except OSError:
                pass
            self._stream = None
        _stop(self.process)
        self._log.close()


def main():
    # A terminated test still ends its X server, bus and viewer through the usual clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    unittest.main(verbosity=2)
