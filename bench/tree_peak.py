#!/usr/bin/env python3
"""Runs a command and prints its wall-clock seconds and the peak memory of its whole process tree
in KiB: the largest sum, over the samples taken every 20 ms, of the resident memory of the
command and all its descendants (shared pages counted in each process, as RSS counts them), and
at least the peak of the largest single process, as GNU time (which starts the command) reports
it. Standard output of the command is discarded.

Usage: tree_peak.py COMMAND [ARGUMENT...]   prints "SECONDS KIB"; exits with the command's status.
"""
import os
import subprocess
import sys
import tempfile
import time

PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024


def tree_rss_kib(root):
    """The resident memory of root's descendants, root itself left out."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(name))
    total, todo = 0, list(children.get(root, []))
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/statm") as statm:
                total += int(statm.read().split()[1]) * PAGE_KIB
        except OSError:
            pass
    return total


with tempfile.NamedTemporaryFile(mode="r") as largest:
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", largest.name] + sys.argv[1:], stdout=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_rss_kib(process.pid))
        time.sleep(0.02)
    seconds = time.monotonic() - start
    reported = largest.read().split()
    # GNU time's last line holds the number; a command that failed gets a line before it.
    peak = max(peak, int(reported[-1]) if reported and reported[-1].isdigit() else 0)
print(f"{seconds:.3f} {peak}")
sys.exit(process.returncode)
