#!/usr/bin/env python3
"""The exact cases of both programs at inclinations of both hemispheres, through magsurvey.

One survey per inclination: north-south lines (no declination, so that the effective inclination
is the inclination), each over one body 100 m deep at 2000 m along it, striking east-west.
magsurvey all runs it as the field, dx and dz; on each line the program whose window model is
exact for the body and the input must find the body in collect's table, at its position and
depth, and dyke on dz at its dip, all in the survey's frame: positions increasing northward,
dips measured from the north.

    inclinations_check.py BUILD_DIR WORK_DIR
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

INCLINATIONS = [-80, -60, -30, -10, 10, 30, 60, 80]
DEPTH = 100.0
PLACE = 2000.0
# Line name, body, and the programs that must find it on each input. On dx dyke reports a dyke's
# dip plus 90 and keeps only dips below 180: it finds dykes dipping towards increasing deck
# position, which runs northward at a positive inclination and southward at a negative one.
LINES = [
    ("sheet60", "sheet x0=2000 top=100 width=5 dip=60 extent=inf susc=0.05",
     {"field": ["edgefit"], "dz": ["dyke"], "dx": {"north": ["dyke"], "south": []}}),
    ("sheet120", "sheet x0=2000 top=100 width=5 dip=120 extent=inf susc=0.05",
     {"field": ["edgefit"], "dz": ["dyke"], "dx": {"north": [], "south": ["dyke"]}}),
    ("dyke60", "dyke x0=2000 top=100 width=100 dip=60 extent=inf susc=0.02",
     {"dz": ["dyke"], "dx": {"north": ["dyke"], "south": []}}),
    ("dyke90", "dyke x0=2000 top=100 width=100 dip=90 extent=inf susc=0.02", {"dz": ["dyke"]}),
    ("dyke120", "dyke x0=2000 top=100 width=100 dip=120 extent=inf susc=0.02",
     {"dz": ["dyke"], "dx": {"north": [], "south": ["dyke"]}}),
    ("contact60", "contact x0=2000 top=100 dip=60 side=right susc=0.02", {"dx": ["edgefit"], "dz": ["edgefit"]}),
]
TRUE_DIP = {"dyke60": 60.0, "dyke90": 90.0, "dyke120": 120.0}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def survey_csv(inclination):
    rows = []
    for number, (name, body, _) in enumerate(LINES):
        with open(name + ".model", "w") as model:
            model.write(body + "\n")
        # Lines 5 km apart, flown south to north and north to south in turn.
        east = 500000 + 5000 * number
        flown = ["--azimuth", "0", "--origin", "%d,6000000" % east] if number % 2 == 0 else \
            ["--azimuth", "180", "--origin", "%d,6004000" % east]
        model_line = body if number % 2 == 0 else mirrored(body)
        with open(name + ".model", "w") as model:
            model.write(model_line + "\n")
        subprocess.run([magforward, name + ".model", "--totf", "50000", "--inc", str(inclination), "--from", "0",
                        "--to", "4000", "--step", "10", "--csv", name + ".csv", "--line", name, "-q"] + flown,
                       check=True)
        with open(name + ".csv") as table:
            lines = table.read().splitlines()
        rows.extend(lines if not rows else lines[1:])
    path = "survey%d.csv" % inclination
    with open(path, "w") as out:
        out.write("\n".join(rows) + "\n")
    return path


def mirrored(body):
    # The same body seen from the north end: dip and side turned round, at 4000 - 2000.
    words = body.split()
    out = []
    for word in words:
        if word.startswith("dip="):
            word = "dip=%g" % (180 - float(word[4:]))
        elif word == "side=right":
            word = "side=left"
        out.append(word)
    return " ".join(out)


for inclination in INCLINATIONS:
    data = survey_csv(inclination)
    deck_axis = "north" if inclination > 0 else "south"
    for kind in ("field", "dx", "dz"):
        folder = "out%d-%s" % (inclination, kind)
        pictures = [] if (inclination, kind) == (-60, "dz") else ["--no-pictures"]
        subprocess.run([magsurvey, "all", data, "--out", folder, "--totf", "50000", "--inc", str(inclination),
                        "--dec", "0", "--windows", "200,400,800", "--input", kind, "--no-gis",
                        "-q"] + pictures, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "solutions.csv")) as table:
            rows = list(csv.DictReader(table))
        for number, (name, _, exact) in enumerate(LINES):
            programs = exact.get(kind, [])
            if isinstance(programs, dict):
                programs = programs[deck_axis]
            east = 500000 + 5000 * number
            for program in programs:
                label = "inc %d, %s, %s on line %s" % (inclination, kind, program, name)
                near = [row for row in rows if row["line"] == name and row["program"] == program[:4]
                        and abs(float(row["x0"]) - PLACE) < 0.2 * DEPTH]
                check(len(near) >= 5, "%s: %d solutions at the body" % (label, len(near)))
                if len(near) < 5:
                    continue
                median = lambda column: statistics.median(float(row[column]) for row in near)
                check(abs(median("x0") - PLACE) < 0.01 * DEPTH, "%s: x0 %.2f, not %g" % (label, median("x0"), PLACE))
                check(abs(median("depth") - DEPTH) < 0.03 * DEPTH,
                      "%s: depth %.2f, not %g" % (label, median("depth"), DEPTH))
                # The map place: the line runs north at easting `east` from northing 6000000.
                check(abs(median("x") - east) < 1 and abs(median("y") - (6000000 + PLACE)) < 0.01 * DEPTH,
                      "%s: at %.1f, %.1f on the map" % (label, median("x"), median("y")))
                if program == "dyke" and kind == "dz" and name in TRUE_DIP:
                    check(abs(median("dip") - TRUE_DIP[name]) < 1,
                          "%s: dip %.2f, not %g" % (label, median("dip"), TRUE_DIP[name]))

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("both programs find their exact cases at every inclination, in the survey's frame")
