"""What a running program and every process it started cost: CPU time and memory, read from
/proc. Shared by the benchmarks that watch the real program (its host and its web processes)
beside f3d."""

import os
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
