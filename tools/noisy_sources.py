#!/usr/bin/env python3
"""How many known bodies a noisy synthetic survey gives back as sources and features, through magsurvey.

The survey of tools/noisy_survey.py (ten east-west lines over four bodies striking north-south:
a thin sheet dipping 60 degrees, a thick dyke, a contact and a thin sheet dipping 120 degrees;
0.5 nT of noise), run once per inclination with magsurvey all --cluster --sources and the inputs
and continuation height given.

A body-line is right when a source of the body's kind on that line lies within 10% of the
body's depth of the point it stands for (position and depth). A source is stray when it lies
farther along the line than the larger of 300 m and two depths from every body. A feature
belongs to the body nearest to its middle within that reach; the strike error is its angle from
north-south.

    tools/noisy_sources.py --magforward M --magsurvey S --edgefit E --dyke D --work DIR
        [--inclinations 60,-60] [--inputs field,dz] [--upward 60] [--label TEXT]
        [--folders-per-input] [--seed N]

With --folders-per-input each input runs in a folder of its own (for a magsurvey that takes one
input a run), and each folder's sources are counted on their own. --seed draws other jitter
and noise, as tools/noisy_survey.py --seed does.

Prints one Markdown table row per run: right body-lines per body (of 10) and in all (of 40),
stray sources per line, per body the features with the lines the longest spans and its strike
error, and the features with no body under them.
"""

import csv
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import noisy_survey as survey  # noqa: E402

KINDS = {"sheet 60": "sheet", "dyke": "dyke", "contact": "contact", "sheet 120": "sheet"}


def reach(depth):
    return max(300.0, 2.0 * depth)


def count(folder):
    """Right body-lines per body, stray sources, and features per body, from collect's tables."""
    with open(os.path.join(folder, "sources.csv")) as table:
        sources = list(csv.DictReader(table))
    with open(os.path.join(folder, "features.csv")) as table:
        features = list(csv.DictReader(table))
    right = {name: set() for name, *_ in survey.BODIES}
    stray = 0
    for s in sources:
        position = float(s["x"]) - survey.EAST
        depth = float(s["depth"])
        for name, _, x0, z, _, _ in survey.BODIES:
            if s["kind"] == KINDS[name] and abs(position - x0) <= 0.5 * z and abs(depth - z) <= 0.1 * z:
                right[name].add(s["line"])
        if all(abs(position - x0) > reach(z) for _, _, x0, z, _, _ in survey.BODIES):
            stray += 1
    per_body = {name: [] for name, *_ in survey.BODIES}
    orphans = 0
    for f in features:
        middle = 0.5 * (float(f["x_start"]) + float(f["x_end"])) - survey.EAST
        near = [(abs(middle - x0), name) for name, _, x0, z, _, _ in survey.BODIES if abs(middle - x0) <= reach(z)]
        if not near:
            orphans += 1
            continue
        strike = float(f["strike"])
        per_body[min(near)[1]].append((int(f["lines"]), min(strike, 180.0 - strike), f["kind"]))
    return right, stray, per_body, orphans, len(sources)


def run(magsurvey, edgefit, dyke, data, folder, inclination, inputs, upward):
    """magsurvey all on the survey's line data into `folder`, with the clusters and the sources."""
    command = [magsurvey, "all", data, "--out", folder, "--totf", str(survey.TOTF),
               "--inc", str(inclination), "--dec", str(survey.DECLINATION), "--windows", survey.WINDOWS,
               "--input", inputs, "--cluster", "--sources", "--upward", str(upward),
               "--edgefit", os.path.abspath(edgefit), "--dyke", os.path.abspath(dyke),
               "--no-gis", "--no-pictures", "-q"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def features_cell(features):
    """A body's features, longest first: their count, then the lines, kind and strike error of each."""
    listed = sorted(features, reverse=True)
    return "%d: %s" % (len(listed), ", ".join("%d %s, %.1f\u00b0" % (lines, kind, error)
                                             for lines, error, kind in listed)) if listed else "0"


def main():
    parser = survey.survey_arguments(__doc__.splitlines()[0], upward="60")
    parser.add_argument("--folders-per-input", action="store_true")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    names = [b[0] for b in survey.BODIES]
    print("| build | inc | input | " + " | ".join("%s right" % n for n in names) + " | right of 40 | sources | "
          "stray per line | " + " | ".join("%s features (lines, strike error)" % n for n in names) +
          " | features without body |")
    print("|---" * (7 + 2 * len(names)) + "|")
    for inclination in (float(v) for v in args.inclinations.split(",")):
        data = survey.make_lines(args.magforward, inclination, args.work, args.seed)
        runs = args.inputs.split(",") if args.folders_per_input else [args.inputs]
        for inputs in runs:
            folder = os.path.join(args.work, "inc%g-%s" % (inclination, inputs.replace(",", "-")))
            run(args.magsurvey, args.edgefit, args.dyke, data, folder, inclination, inputs, args.upward)
            right, stray, per_body, orphans, total = count(folder)
            cells = ["%d" % len(right[n]) for n in names]
            found = [features_cell(per_body[n]) for n in names]
            print("| %s | %g | %s | %s | %d | %d | %.2f | %s | %d |" % (
                args.label, inclination, inputs, " | ".join(cells), sum(len(right[n]) for n in names), total,
                stray / survey.LINES, " | ".join(found), orphans))


if __name__ == "__main__":
    main()
