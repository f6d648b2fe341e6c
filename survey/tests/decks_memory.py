#!/usr/bin/env python3
"""magsurvey decks holds a few lines at a time, not the survey: on line data of 400 lines of 1,500
readings (23 MB) its peak memory stays far below what holding them all takes (about 170 MB);
and line data from a pipe, which is held whole, gives the same decks as from the file.

    decks_memory.py BUILD_DIR WORK_DIR
"""
import filecmp
import math
import os
import shutil
import subprocess
import sys

build, work = sys.argv[1:3]
magsurvey = os.path.join(build, "survey", "magsurvey")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)

LINES = 400
READINGS = 1500
PEAK_LIMIT_KIB = 100 * 1024
OPTIONS = ["--totf", "52000", "--inc", "62", "--dec", "3", "--windows", "200,400", "-q"]

with open("survey.csv", "w") as data:
    data.write("line,x,y,field\n")
    for line in range(LINES):
        rows = []
        for i in range(READINGS):
            x = 10.0 * i
            rows.append(f"{1000 + line},{400000 + x:.2f},{6000000 + 400 * line + 3 * math.sin(x / 300):.2f},"
                        f"{52000 + 100 / (1 + ((x % 4000) - 2000) ** 2 / 2500) + (i * 7 % 11) * 0.01:.6f}\n")
        data.write("".join(rows))

failures = []
decks = subprocess.Popen([magsurvey, "decks", "survey.csv", "--out", "file"] + OPTIONS, stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(decks.pid, 0)
decks.returncode = os.waitstatus_to_exitcode(status)
if decks.returncode != 0:
    failures.append(f"decks of the file: exit status {decks.returncode}")
elif usage.ru_maxrss > PEAK_LIMIT_KIB:
    failures.append(f"decks of {LINES} lines of {READINGS} readings peaked at {usage.ru_maxrss} KiB, "
                    f"more than {PEAK_LIMIT_KIB}")

with open("survey.csv", "rb") as data:
    head = b"".join(data.readline() for _ in range(1 + 50 * READINGS))
with open("head.csv", "wb") as part:
    part.write(head)
piped = subprocess.run([magsurvey, "decks", "/dev/stdin", "--out", "pipe"] + OPTIONS, input=head,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
read = subprocess.run([magsurvey, "decks", "head.csv", "--out", "head"] + OPTIONS, stdout=subprocess.DEVNULL,
                      stderr=subprocess.PIPE)
if piped.returncode != 0 or read.returncode != 0:
    failures.append(f"decks of 50 lines: exit status {piped.returncode} from a pipe, {read.returncode} from the file: "
                    + piped.stderr.decode() + read.stderr.decode())
else:
    names = sorted(os.listdir("head"))
    if len(names) < 100 or sorted(os.listdir("pipe")) != names:
        failures.append(f"decks from a pipe wrote {len(os.listdir('pipe'))} files, from the file {len(names)}")
    else:
        _, mismatch, errors = filecmp.cmpfiles("head", "pipe", names, shallow=False)
        if mismatch or errors:
            failures.append(f"decks from a pipe differ from the file's: {(mismatch + errors)[:3]}")

for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
