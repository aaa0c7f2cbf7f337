"""What a running program and every process it started cost: CPU time and memory, read from
/proc. Shared by the benchmarks that watch the real program (its host and its web processes)
beside f3d and by the end-to-end tests that bound its memory."""

import os
import threading
from pathlib import Path

TICKS = os.sysconf("SC_CLK_TCK")


def _parents():
    parents = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields follow the last ")".
        fields = stat[stat.rindex(")") + 2:].split()
        parents[int(entry.name)] = int(fields[1])
    return parents


def tree(root):
    """The process `root` and all its descendants that are alive now."""
    parents = _parents()
    found = [root] if root in parents else []
    for pid in found:
        found.extend(child for child, parent in parents.items() if parent == pid)
    return found


def names(pids):
    """The command name of each process, "?" for one that has ended."""
    result = []
    for pid in pids:
        try:
            result.append(Path(f"/proc/{pid}/comm").read_text().strip())
        except OSError:
            result.append("?")
    return result


def cpu_seconds(pids):
    """User and system CPU time used so far by these processes, in seconds."""
    total = 0
    for pid in pids:
        try:
            stat = Path(f"/proc/{pid}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


def memory_mb(pids):
    """Summed proportional (PSS) and resident (RSS) memory of these processes, in MB."""
    pss = rss = 0
    for pid in pids:
        try:
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue
        for line in rollup.splitlines():
            key, _, value = line.partition(":")
            if key == "Pss":
                pss += int(value.split()[0])
            elif key == "Rss":
                rss += int(value.split()[0])
    return pss / 1024, rss / 1024


class PeakSampler:
    """Samples `measure(root)` in a thread of its own until stopped and keeps the highest
    figure: the peak memory of a process tree while something happens in it."""

    def __init__(self, root, measure, interval=0.05):
        self.root, self.measure, self.interval = root, measure, interval
        self.peak = measure(root)
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._done.is_set():
            self.peak = max(self.peak, self.measure(self.root))
            self._done.wait(self.interval)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._done.set()
        self._thread.join()
        self.peak = max(self.peak, self.measure(self.root))


def pss_mb(root):
    """The summed PSS of `root` and all its descendants, in MB."""
    return memory_mb(tree(root))[0]
