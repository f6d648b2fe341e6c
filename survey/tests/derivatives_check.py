#!/usr/bin/env python3
"""The input transforms against an independent forward model: magforward computes a contact's
field, its horizontal and its vertical derivative; magsurvey decks --input dx|dz turns the field
into derivatives, which must match magforward's, and edgefit must find the contact's depth on them;
dyke must find a thick dyke's depth and half-width on both, and its true dip on the vertical one.

    derivatives_check.py BUILD_DIR WORK_DIR
"""
import csv
import os
import shutil
import statistics
import subprocess
import sys

build, work = sys.argv[1:3]
magsurvey = os.path.join(build, "survey", "magsurvey")
magforward = os.path.join(build, "forward", "magforward")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


with open("contact.txt", "w") as model:
    model.write("contact x0=2500 top=150 dip=60 side=right susc=0.02\n")
truth = {}
for component in ("field", "dx", "dz"):
    subprocess.run([magforward, "contact.txt", "--totf", "52000", "--inc", "65", "--azimuth", "90", "--from", "0",
                    "--to", "5000", "--step", "5", "--component", component, "--csv", component + ".csv",
                    "--origin", "500000,6000000", "-q"], check=True)
    with open(component + ".csv") as table:
        truth[component] = [float(row["field"]) for row in csv.DictReader(table)]

for kind, tolerance, depth_tolerance in (("dx", 0.001, 0.005), ("dz", 0.06, 0.02)):
    folder = "decks-" + kind
    subprocess.run([magsurvey, "all", "field.csv", "--out", folder, "--totf", "52000", "--inc", "65", "--dec", "0",
                    "--windows", "100,200", "--input", kind, "--no-gis", "--no-pictures", "-q"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "1-1.line")) as record:
        check("input %s\n" % kind in record.read(), kind + ": the line record names the input")
    with open(os.path.join(folder, "1-1.edgefit.dek")) as deck:
        values = [float(line.split()[1]) for line in deck.read().splitlines()[3:]]
    expected = truth[kind]
    check(len(values) == len(expected), "%s: %d points, not %d" % (kind, len(values), len(expected)))
    peak = max(abs(v) for v in expected)
    # Away from the ends, where the transform sees the padding.
    worst = max(abs(values[i] - expected[i]) for i in range(200, 800)) / peak
    check(worst < tolerance, "%s: off magforward's by %.4f of the peak" % (kind, worst))
    with open(os.path.join(folder, "solutions.csv")) as table:
        near = [float(row["depth"]) for row in csv.DictReader(table)
                if row["program"] == "edge" and abs(float(row["x0"]) - 2500) < 25]
    check(len(near) > 20, "%s: %d edge solutions at the contact" % (kind, len(near)))
    if near:
        depth = statistics.median(near)
        check(abs(depth - 150) < 150 * depth_tolerance, "%s: median depth %.3f, not 150" % (kind, depth))

# A thick dyke: dyke finds it on either derivative, and its true dip on the vertical one.
with open("dyke.txt", "w") as model:
    model.write("dyke x0=2500 top=100 width=100 dip=60 extent=inf susc=0.02\n")
subprocess.run([magforward, "dyke.txt", "--totf", "52000", "--inc", "65", "--azimuth", "90", "--from", "0", "--to", "5000",
                "--step", "5", "--csv", "dyke.csv", "--origin", "500000,6000000", "-q"], check=True)
for kind, dip in (("dx", None), ("dz", 60.0)):
    folder = "dyke-" + kind
    subprocess.run([magsurvey, "all", "dyke.csv", "--out", folder, "--totf", "52000", "--inc", "65", "--dec", "0",
                    "--windows", "100,200", "--input", kind, "--no-gis", "--no-pictures", "-q"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "solutions.csv")) as table:
        near = [row for row in csv.DictReader(table) if row["program"] == "dyke" and abs(float(row["x0"]) - 2500) < 40]
    check(len(near) > 20, "dyke on %s: %d solutions at the dyke" % (kind, len(near)))
    if not near:
        continue
    median = lambda name: statistics.median(float(row[name]) for row in near)
    check(abs(median("depth") - 100) < 1, "dyke on %s: median depth %.3f, not 100" % (kind, median("depth")))
    check(abs(median("halfwidth") - 50) < 1, "dyke on %s: median half-width %.3f, not 50" % (kind, median("halfwidth")))
    if dip is not None:
        check(abs(median("dip") - dip) < 1, "dyke on %s: median dip %.3f, not %g" % (kind, median("dip"), dip))

if failures:
    sys.exit(1)
print("derivatives match magforward's; edgefit finds the contact on both, dyke the thick dyke")
