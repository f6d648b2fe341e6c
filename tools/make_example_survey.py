#!/usr/bin/env python3
"""Line data of a small survey in the southern hemisphere, computed with magforward.

Six north-south lines 4 km long, 300 m apart, readings every 10 m with the sensor 40 m above the
ground, over the bodies of a model file (striking east-west), in a field of 58000 nT at
inclination -65 and declination 8, with Gaussian noise of 0.5 nT (seed 1 on the first line, 2 on
the next, and so on). Writes CSV with the columns line, x, y (EPSG:28354), field and height.

    make_example_survey.py --magforward build/forward/magforward \\
        examples/southern-survey.model examples/southern-survey-lines.csv
"""
import argparse
import os
import subprocess
import sys
import tempfile

FIELD = ["--totf", "58000", "--inc", "-65", "--dec", "8", "--regional", "58000"]
LINES = 6
LENGTH = 4000.0
STEP = 10.0
HEIGHT = 40.0
SPACING = 300.0
NOISE = 0.5
ORIGIN_X = 500000.0
ORIGIN_Y = 6200000.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--magforward", required=True)
    parser.add_argument("model")
    parser.add_argument("output")
    args = parser.parse_args()

    header, rows = None, []
    with tempfile.TemporaryDirectory() as work:
        for index in range(LINES):
            data = os.path.join(work, "line.csv")
            subprocess.run([args.magforward, args.model, *FIELD, "--azimuth", "0", "--from", "0",
                            "--to", f"{LENGTH:g}", "--step", f"{STEP:g}", "--height", f"{HEIGHT:g}",
                            "--origin", f"{ORIGIN_X + index * SPACING:g},{ORIGIN_Y:g}",
                            "--noise", f"{NOISE:g}", "--seed", str(index + 1), "--csv", data,
                            "--line", str(100 + 10 * index), "-q"], check=True)
            with open(data) as lines:
                header, *body = lines.read().splitlines()
            rows += body
    partial = args.output + ".part"
    with open(partial, "w") as out:
        out.write("\n".join([header] + rows) + "\n")
    os.replace(partial, args.output)


if __name__ == "__main__":
    sys.exit(main())
