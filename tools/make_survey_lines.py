#!/usr/bin/env python3
"""Line data of a synthetic aeromagnetic survey, computed with magforward.

Parallel east-west flight lines over two-dimensional bodies that strike north: each line has
wiggles across its track, a varying sensor height, a few dummy readings and (line 3) a gap.
Writes CSV with the columns line, x, y (EPSG:32633) or, with --lonlat, line, lon, lat
(converted with PROJ's cs2cs), then field and height.

    make_survey_lines.py --magforward build/forward/magforward --lines 12 --lonlat out.csv
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

# Bodies in metres along the line; susceptibility SI.
MODEL = """\
dyke    x0=1200 top=120 width=80 dip=70 extent=inf susc=0.03
contact x0=2500 top=150 dip=60 side=right susc=0.02
sheet   x0=3400 top=100 width=5 dip=45 extent=inf susc=0.08
"""
FIELD = ["--totf", "52000", "--inc", "65", "--dec", "3"]
ORIGIN_X = 480000.0
ORIGIN_Y = 5760000.0


def line_stations(index, length, step):
    rows = ["x,y,height"]
    count = int(round(length / step))
    for k in range(count + 1):
        along = k * step
        wiggle = 4.0 * math.sin(along / 310.0 + index) + 1.5 * math.sin(along / 47.0 + 2 * index)
        height = 80.0 + 6.0 * math.sin(along / 450.0 + index)
        rows.append("%.3f,%.3f,%.2f" % (ORIGIN_X + along, ORIGIN_Y + index * 500.0 + wiggle, height))
    return "\n".join(rows) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--magforward", required=True)
    parser.add_argument("--lines", type=int, default=12)
    parser.add_argument("--length", type=float, default=4000.0)
    parser.add_argument("--step", type=float, default=20.0)
    parser.add_argument("--lonlat", action="store_true")
    parser.add_argument("output")
    args = parser.parse_args()

    rows = []
    with tempfile.TemporaryDirectory() as work:
        model = os.path.join(work, "model.txt")
        with open(model, "w") as out:
            out.write(MODEL)
        for index in range(args.lines):
            name = str(1000 + 10 * index)
            stations = os.path.join(work, "stations.csv")
            with open(stations, "w") as out:
                out.write(line_stations(index, args.length, args.step))
            data = os.path.join(work, "line.csv")
            command = [args.magforward, model, *FIELD, "--azimuth", "90", "--stations", stations,
                       "--origin", "%r,%r" % (ORIGIN_X, ORIGIN_Y + index * 500.0), "--regional", "52000",
                       "--dropout", "0.004", "--seed", str(index + 1), "--csv", data, "--line", name, "-q"]
            if index == 3:
                command += ["--gap", "1700,2000"]
            subprocess.run(command, check=True)
            with open(data) as lines:
                rows.extend(line.rstrip("\n").split(",") for line in lines.readlines()[1:])

    header = "line,x,y,field,height"
    if args.lonlat:
        header = "line,lon,lat,field,height"
        text = "".join("%s %s\n" % (row[1], row[2]) for row in rows)
        converted = subprocess.run(["cs2cs", "-f", "%.9f", "EPSG:32633", "EPSG:4326"], input=text,
                                   capture_output=True, text=True, check=True).stdout.splitlines()
        for row, line in zip(rows, converted):
            latitude, longitude = line.split()[:2]
            row[1], row[2] = longitude, latitude
    with open(args.output, "w") as out:
        out.write(header + "\n")
        for row in rows:
            out.write(",".join(row) + "\n")


if __name__ == "__main__":
    sys.exit(main())
