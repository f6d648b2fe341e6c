#!/usr/bin/env python3
"""magsurvey decks --upward against an independent forward model: magforward computes a thin
sheet's field at the sensor and again 50 m higher; the deck continued upward by 50 m must match
the higher one, edgefit must find the sheet 50 m deeper in its report, and collect must give the
depth below the sensor as flown, on the field and on the vertical derivative of the continued
field; the sheet's cluster, at that depth, must explain the continued profile in its section.

    upward_check.py BUILD_DIR WORK_DIR
"""
import csv
import os
import re
import shutil
import statistics
import subprocess
import sys

build, work = sys.argv[1:3]
magsurvey = os.path.join(build, "survey", "magsurvey")
magforward = os.path.join(build, "forward", "magforward")
edgefit = os.path.join(build, "edgefit", "edgefit")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []

HEIGHT = 50.0
DEPTH = 100.0
PLACE = 2500.0
# Away from the ends, where the transform sees the tapered padding, the continued field is
# within this share of its peak of the field computed at the higher sensor.
TOLERANCE = 0.003


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


with open("sheet.txt", "w") as model:
    model.write("sheet x0=2500 top=100 width=5 dip=60 extent=inf susc=0.05\n")
common = ["--totf", "52000", "--inc", "65", "--azimuth", "90", "--from", "0", "--to", "5000", "--step", "10",
          "--origin", "500000,6000000", "-q"]
subprocess.run([magforward, "sheet.txt", "--csv", "sensor.csv"] + common, check=True)
subprocess.run([magforward, "sheet.txt", "--csv", "higher.csv", "--height", str(HEIGHT)] + common, check=True)
with open("higher.csv") as table:
    higher = [float(row["field"]) for row in csv.DictReader(table)]

# The operator itself.
subprocess.run([magsurvey, "decks", "sensor.csv", "--out", "decks", "--totf", "52000", "--inc", "65", "--dec", "0",
                "--windows", "200,400", "--upward", str(HEIGHT), "-q"], check=True, stdout=subprocess.DEVNULL)
with open(os.path.join("decks", "1-1.edgefit.dek")) as deck:
    continued = [float(line.split()[1]) for line in deck.read().splitlines()[3:]]
check(len(continued) == len(higher), "%d points, not %d" % (len(continued), len(higher)))
peak = max(abs(v) for v in higher)
worst = max(abs(continued[i] - higher[i]) for i in range(100, 400)) / peak
check(worst < TOLERANCE, "the continued field is off the higher sensor's by %.4f of the peak" % worst)
with open(os.path.join("decks", "1-1.line")) as record:
    check("upward 50\n" in record.read(), "the line record keeps the height")

# Depths: the deck's own, 50 m deeper, and collect's, below the sensor as flown.
subprocess.run([edgefit, os.path.join("decks", "1-1.edgefit.dek"), "own.rep"], check=True, stdin=subprocess.DEVNULL,
               stdout=subprocess.DEVNULL)
with open("own.rep", encoding="latin-1") as report:
    own = [[float(line[i:i + 12]) for i in (0, 12)] for line in report.read().splitlines()[2:]
           if len(line) >= 48 and not line.startswith(" #")]
own_near = [depth for x0, depth in own if abs(x0 - PLACE) < 20]
check(len(own_near) > 20, "%d edgefit solutions at the sheet in its own report" % len(own_near))
if own_near:
    depth = statistics.median(own_near)
    check(abs(depth - (DEPTH + HEIGHT)) < 0.01 * DEPTH, "edgefit's own depth %.3f, not %g" % (depth, DEPTH + HEIGHT))

for kind, program, tolerance in (("field", "edge", 0.01), ("dz", "dyke", 0.03)):
    folder = "all-" + kind
    subprocess.run([magsurvey, "all", "sensor.csv", "--out", folder, "--totf", "52000", "--inc", "65", "--dec", "0",
                    "--windows", "200,400", "--upward", str(HEIGHT), "--input", kind, "--no-gis", "-q"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "solutions.csv")) as table:
        near = [float(row["depth"]) for row in csv.DictReader(table)
                if row["program"] == program and abs(float(row["x0"]) - PLACE) < 20]
    check(len(near) > 20, "%s: %d %s solutions at the sheet" % (kind, len(near), program))
    if near:
        depth = statistics.median(near)
        check(abs(depth - DEPTH) < tolerance * DEPTH, "%s: collect's depth %.3f, not %g" % (kind, depth, DEPTH))

# The section's response of the clusters: edgefit's one cluster at the sheet explains the profile
# it was found on, continued upward or not (its depth below the sensor as flown lies HEIGHT
# further below the continued profile).
for height in (0.0, HEIGHT):
    folder = "clustered-%g" % height
    subprocess.run([magsurvey, "all", "sensor.csv", "--out", folder, "--totf", "52000", "--inc", "65", "--dec", "0",
                    "--windows", "200,400", "--upward", str(height), "--cluster", "--no-gis", "--no-csv", "-q"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "sections", "1.svg")) as section:
        note = re.search(r'id="response-note">response of 1 cluster [^:]*: ([0-9.]+) %', section.read())
    check(note is not None and float(note.group(1)) > 99.5,
          "upward %g: the cluster's response explains %s %% of the profile" % (height, note and note.group(1)))

if failures:
    sys.exit(1)
print("the continued field matches the higher sensor's; depths come back below the sensor as flown, where the clusters explain the continued profile")
