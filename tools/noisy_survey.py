#!/usr/bin/env python3
"""How many known bodies a noisy synthetic survey gives back as clusters, through magsurvey.

The survey: ten east-west lines 10 km long, 200 m apart, stations every 10 m jittered by up to
1 m along the line and 2 m across it, over four two-dimensional bodies striking north-south (a
thin sheet dipping 60 degrees east, 80 m deep, at 2000 m; a thick dyke 150 m wide, 150 m deep,
at 4000 m; a vertical contact 200 m deep at 6000 m, the magnetic side east; a thin sheet dipping
120 degrees, 120 m deep, at 8000 m), in a field of 55000 nT with declination 10 degrees, with
Gaussian noise of 0.5 nT. magforward computes the lines; magsurvey all runs them once per
inclination and upward continuation, with decks of every input in one folder, and clustering.

A body counts as found on a line when a cluster of the program whose window model is exact for
it (edgefit on the field for a sheet, edgefit on dz for the contact, dyke on dz for the dyke) lies
within 10% of its depth of the body's top (position and depth). A cluster is stray when it lies
farther along the line than the larger of 300 m and two depths from every body.

    tools/noisy_survey.py --magforward M --magsurvey S --edgefit E --dyke D --work DIR
        [--inclinations 60,-60] [--inputs field,dz] [--upward 0,60] [--label TEXT]
        [--options "MAGSURVEY OPTIONS"] [--seed N]

Prints one Markdown table row per inclination, upward continuation and input: found per body
(of 10 lines), stray clusters of each program, all clusters of each program and all solutions of
each program. Then one row per run for the whole survey: body-lines found (of the bodies whose
exact program and input the run has, 10 lines each) and stray clusters of both programs and
every input, against the aim of 90% found and at most one stray a line. --options adds options
to magsurvey all (such as "--cluster-min 3" to try other settings). --seed (default 1) picks
another draw of the station jitter and the noise, so that a change can be measured over several.
"""

import argparse
import csv
import math
import os
import random
import shutil
import subprocess

TOTF = 55000.0
DECLINATION = 10.0
LINES = 10
LINE_LENGTH = 10000.0
STEP = 10.0
LINE_SPACING = 200.0
NOISE = 0.5
EAST, NORTH = 500000.0, 6000000.0
WINDOWS = "200,400,800"

# Name, model line (positions along an eastward line), position and depth of the point a
# solution stands for, and the program and input whose model is exact for the body.
BODIES = [
    ("sheet 60", "sheet x0=2000 top=80 width=5 dip=60 extent=inf susc=0.05", 2000.0, 80.0, "edge", "field"),
    ("dyke", "dyke x0=4000 top=150 width=150 dip=90 extent=inf susc=0.02", 4000.0, 150.0, "dyke", "dz"),
    ("contact", "contact x0=6000 top=200 dip=90 side=right susc=0.02", 6000.0, 200.0, "edge", "dz"),
    ("sheet 120", "sheet x0=8000 top=120 width=5 dip=120 extent=inf susc=0.05", 8000.0, 120.0, "edge", "field"),
]


def make_lines(magforward, inclination, work, seed=1, noise=NOISE):
    """The survey's line data as one CSV file; the same stations and noise at every inclination.
    Another seed draws other jitter and noise (line k takes the noise of magforward's seed
    (seed - 1) * LINES + k + 1); without noise, the seed draws only the jitter."""
    with open(os.path.join(work, "bodies.model"), "w") as model:
        model.write("\n".join(body[1] for body in BODIES) + "\n")
    jitter = random.Random(6 + seed)
    rows = []
    for k in range(LINES):
        north = NORTH + k * LINE_SPACING
        stations = os.path.join(work, "stations%d.csv" % k)
        with open(stations, "w") as out:
            out.write("x,y\n")
            for i in range(int(LINE_LENGTH / STEP) + 1):
                out.write("%.3f,%.3f\n" % (EAST + i * STEP + jitter.uniform(-1.0, 1.0), north + jitter.uniform(-2.0, 2.0)))
        line = os.path.join(work, "line%d.csv" % k)
        subprocess.run([magforward, os.path.join(work, "bodies.model"), "--totf", str(TOTF), "--inc", str(inclination),
                        "--dec", str(DECLINATION), "--azimuth", "90", "--stations", stations,
                        "--origin", "%g,%g" % (EAST, north), "--csv", line, "--line", str(1000 + 10 * k), "-q"] +
                       (["--noise", str(noise), "--seed", str((seed - 1) * LINES + k + 1)] if noise > 0 else []), check=True)
        with open(line) as table:
            text = table.read().splitlines()
        rows.extend(text if not rows else text[1:])
    path = os.path.join(work, "lines%g.csv" % inclination)
    with open(path, "w") as out:
        out.write("\n".join(rows) + "\n")
    return path


def count(clusters_csv, kind):
    """Found lines per body and stray clusters per program, of one input, from collect's tables."""
    with open(clusters_csv) as table:
        clusters = [c for c in csv.DictReader(table) if c["input"] == kind]
    found = {}
    stray = {"edge": 0, "dyke": 0}
    total = {"edge": 0, "dyke": 0}
    for c in clusters:
        if not c["x"] or not c["depth"]:
            continue
        position = float(c["x"]) - EAST
        depth = float(c["depth"])
        total[c["program"]] += 1
        for name, _, x0, z, program, exact_input in BODIES:
            if program == c["program"] and exact_input == kind and math.hypot(position - x0, depth - z) <= 0.1 * z:
                found.setdefault(name, set()).add(c["line"])
        if all(abs(position - x0) > max(300.0, 2.0 * z) for _, _, x0, z, _, _ in BODIES):
            stray[c["program"]] += 1
    with open(os.path.join(os.path.dirname(clusters_csv), "solutions.csv")) as table:
        solutions = {"edge": 0, "dyke": 0}
        for row in csv.DictReader(table):
            if row["input"] == kind:
                solutions[row["program"]] += 1
    return found, stray, total, solutions


def survey_arguments(description, upward):
    """The options of the scripts that run this survey: the programs, the work folder, the
    inclinations, inputs and upward continuation to run, a label for the rows and the seed."""
    parser = argparse.ArgumentParser(description=description)
    for name in ("magforward", "magsurvey", "edgefit", "dyke", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--inclinations", default="60,-60")
    parser.add_argument("--inputs", default="field,dz")
    parser.add_argument("--upward", default=upward)
    parser.add_argument("--label", default="")
    parser.add_argument("--seed", type=int, default=1)
    return parser


def main():
    parser = survey_arguments(__doc__.splitlines()[0], upward="0,60")
    parser.add_argument("--options", default="")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    print("| build | inc | input | upward | " + " | ".join("%s found" % b[0] for b in BODIES) +
          " | stray edge / dyke | clusters edge / dyke | solutions edge / dyke |")
    print("|---" * (7 + len(BODIES)) + "|")
    goals = []
    kinds = args.inputs.split(",")
    for inclination in (float(v) for v in args.inclinations.split(",")):
        data = make_lines(args.magforward, inclination, args.work, args.seed)
        for height in (float(v) for v in args.upward.split(",")):
            folder = os.path.join(args.work, "inc%g-up%g" % (inclination, height))
            command = [args.magsurvey, "all", data, "--out", folder, "--totf", str(TOTF), "--inc", str(inclination),
                       "--dec", str(DECLINATION), "--windows", WINDOWS, "--input", args.inputs, "--cluster",
                       "--edgefit", os.path.abspath(args.edgefit), "--dyke", os.path.abspath(args.dyke),
                       "--no-gis", "--no-pictures", "-q"] + args.options.split()
            if height > 0:
                command += ["--upward", str(height)]
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            found_lines, body_lines, strays = 0, 0, 0
            for kind in kinds:
                found, stray, total, solutions = count(os.path.join(folder, "clusters.csv"), kind)
                cells = []
                for name, _, _, _, _, exact_input in BODIES:
                    cells.append("%d" % len(found.get(name, ())) if exact_input == kind else "-")
                    if exact_input == kind:
                        found_lines += len(found.get(name, ()))
                        body_lines += LINES
                strays += stray["edge"] + stray["dyke"]
                print("| %s | %g | %s | %g | %s | %d / %d | %d / %d | %d / %d |" % (
                    args.label, inclination, kind, height, " | ".join(cells), stray["edge"], stray["dyke"],
                    total["edge"], total["dyke"], solutions["edge"], solutions["dyke"]))
            goals.append((inclination, height, found_lines, body_lines, strays))
    print()
    print("| build | inc | upward | inputs | body-lines found (aim 90%%) | stray clusters (aim %d at most) |" % LINES)
    print("|---|---|---|---|---|---|")
    for inclination, height, found_lines, body_lines, strays in goals:
        print("| %s | %g | %g | %s | %d of %d | %d |" % (args.label, inclination, height, args.inputs, found_lines,
                                                       body_lines, strays))


if __name__ == "__main__":
    main()
