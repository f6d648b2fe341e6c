#!/usr/bin/env python3
"""Writes docs/validation.md: how well edgefit and dyke recover bodies of known depth.

Each case is a synthetic profile computed by magforward over one body (thin sheet, thick dyke,
contact), as the total field or one of its derivatives, with or without noise. Both programs run
on the case's deck, and the table lists, beside the truth, the median position and depth of each
program's kept solutions near the body (within two depths of it), their spread and their count.

    tools/validation.py --magforward M --edgefit E --dyke D --depthsection S --work DIR --out docs/validation.md
    tools/validation.py ... --out build/validation.md --check --compare docs/validation.md

--check asserts that the noise-free rows where a program's window model is exact recover the
body within 1% in depth and position, and that on the lines of several bodies with noise the
clusters of the exact program meet the goals listed in MULTI_GOALS; --compare asserts that the document written equals the
committed one (numbers within the rounding of the last digits shown), so it cannot go stale.

To add columns: write one function taking (case, results) and returning cells, and list it with
its headings in COLUMN_GROUPS.
"""

import argparse
import csv
import concurrent.futures
import math
import os
import re
import statistics
import subprocess
import sys

# The Earth's field and the survey of every case: a ground profile heading magnetic north.
TOTF = 50000.0
SAMPLING = 10.0
PROFILE_HALF_LENGTH = 10.0  # in depths, each side of the body
NEAR = 2.0                  # solutions within this many depths of the body count as near it
SEED = 1

# The bodies: name, model line (for depth z, at position 0), the programs whose model the body
# follows exactly for each input (which --check holds to 1%), and its dip and susceptibility.
BODIES = [
    ("thin sheet", lambda z: f"sheet x0=0 top={z:g} width={0.1 * z:g} dip=60 extent=inf susc=0.1",
     {"field": ["edgefit"]}, 60.0, 0.1),
    ("thick dyke, width = depth", lambda z: f"dyke x0=0 top={z:g} width={z:g} dip=60 extent=inf susc=0.02",
     {"dx": ["dyke"], "dz": ["dyke"]}, 60.0, 0.02),
    ("thick dyke, width = 3 depth", lambda z: f"dyke x0=0 top={z:g} width={3 * z:g} dip=60 extent=inf susc=0.02",
     {"dx": ["dyke"], "dz": ["dyke"]}, 60.0, 0.02),
    ("contact, dip 45", lambda z: f"contact x0=0 top={z:g} dip=45 side=right susc=0.02",
     {"dx": ["edgefit"], "dz": ["edgefit"]}, 45.0, 0.02),
    ("contact, dip 90", lambda z: f"contact x0=0 top={z:g} dip=90 side=right susc=0.02",
     {"dx": ["edgefit"], "dz": ["edgefit"]}, 90.0, 0.02),
    ("contact, dip 135", lambda z: f"contact x0=0 top={z:g} dip=135 side=right susc=0.02",
     {"dx": ["edgefit"], "dz": ["edgefit"]}, 135.0, 0.02),
]
INPUTS = ["field", "dx", "dz"]
DEPTHS = [50.0, 100.0, 200.0]
INCLINATIONS = [30.0, 60.0, 90.0]
# Noise on the field in nT; a derivative gets the same noise over one sample spacing (nT/m).
NOISES = [0.0, 1.0]
PROGRAMS = ["edgefit", "dyke"]


class Case:
    def __init__(self, body, model_line, exact, dip, susc, component, depth, inclination, noise):
        self.body = body
        self.dip = dip
        self.susc = susc
        self.model_line = model_line
        self.exact_for = exact.get(component, [])
        self.component = component
        self.depth = depth
        self.inclination = inclination
        self.noise = noise
        self.position = 0.0

    def name(self):
        body = re.sub(r"[^a-z0-9]+", "-", self.body).strip("-")
        return f"{body}.{self.component}.z{self.depth:g}.i{self.inclination:g}.n{self.noise:g}"

    def spans(self):
        # Windows that grow with the depth: edgefit's five gaps and dyke's nine cover from half
        # the depth to several depths.
        step = max(1, round(self.depth / 50.0))
        return [step, 2 * step, 4 * step]

    def tolerance(self):
        return 0.1 * self.depth

    def noise_in_component(self):
        return self.noise if self.component == "field" else self.noise / SAMPLING

    def profile_range(self):
        half = PROFILE_HALF_LENGTH * self.depth
        return -half, half


# Lines of several bodies with noise, for the clusters: three bodies of one kind, all 100 m deep,
# `separation` depths apart, on the input where one program's window model is exact for them.
MULTI_BODIES = [("thin sheet", "field", "edgefit"), ("contact, dip 90", "dz", "edgefit"),
                ("thick dyke, width = depth", "dz", "dyke")]
MULTI_COUNT = 3
MULTI_DEPTH = 100.0
MULTI_INCLINATION = 60.0
MULTI_SEPARATIONS = [2.0, 5.0, 10.0]
MULTI_NOISES = [0.1, 0.5, 1.0]
# What --check holds the exact program's clusters to. A body is found when the cluster nearest it
# lies within one station spacing and its median depth within 10% of the body's depth.
FOUND_POSITION = SAMPLING
FOUND_DEPTH = 0.1
# (body, input): the largest noise and the smallest separation at which every body is found.
MULTI_GOALS = {("thin sheet", "field"): (0.5, 5.0), ("contact, dip 90", "dz"): (0.1, 5.0)}
# No cluster more than NEAR depths from every body up to this noise, for every case.
NO_FAR_CLUSTERS_UP_TO = 0.5


class MultiCase(Case):
    def __init__(self, body, component, program, separation, noise):
        line, dip, susc = next((line, dip, susc) for name, line, _, dip, susc in BODIES if name == body)
        super().__init__(body, "", {component: [program]}, dip, susc, component, MULTI_DEPTH,
                         MULTI_INCLINATION, noise)
        self.program = program
        self.separation = separation
        self.positions = [k * separation * MULTI_DEPTH for k in range(MULTI_COUNT)]
        self.model_line = "\n".join(line(MULTI_DEPTH).replace("x0=0 ", f"x0={x:g} ") for x in self.positions)

    def name(self):
        return "several." + super().name() + f".s{self.separation:g}"

    def profile_range(self):
        half = PROFILE_HALF_LENGTH * self.depth
        return self.positions[0] - half, self.positions[-1] + half

    def found(self, results):
        """For each body, its nearest cluster (x - body, depth) and whether it finds the body."""
        out = []
        for position in self.positions:
            near = nearest_cluster(results["clusters"][self.program], position)
            if near is None:
                out.append(None)
                continue
            dx, z = near[0] - position, near[1]
            out.append((dx, z, abs(dx) <= FOUND_POSITION and abs(z - self.depth) <= FOUND_DEPTH * self.depth))
        return out

    def far(self, results):
        return far_clusters(results["clusters"][self.program], self.positions, self.depth)


def multi_cases():
    return [MultiCase(body, component, program, separation, noise)
            for body, component, program in MULTI_BODIES
            for separation in MULTI_SEPARATIONS
            for noise in MULTI_NOISES]


MULTI_HEADINGS = ["separation", "noise"] + \
                 [h for k in range(1, MULTI_COUNT + 1) for h in (f"body {k} dx", f"body {k} z")] + \
                 ["found", "far", "clusters"]


def multi_columns(case, results):
    cells = [f"{case.separation:g}", f"{case.noise:g}"]
    found = case.found(results)
    for near in found:
        cells += ["-", "-"] if near is None else [f"{near[0]:.1f}", f"{near[1]:.1f}"]
    cells.append(f"{sum(1 for near in found if near and near[2])} of {MULTI_COUNT}")
    cells.append(str(case.far(results)))
    cells.append(str(len(results["clusters"][case.program])))
    return cells


def check_multi_rows(cases, outcomes):
    failures = []
    for case, results in zip(cases, outcomes):
        goal = MULTI_GOALS.get((case.body, case.component))
        if goal and case.noise <= goal[0] and case.separation >= goal[1]:
            missed = [k + 1 for k, near in enumerate(case.found(results)) if not (near and near[2])]
            if missed:
                failures.append(f"{case.program} on {case.name()}: bodies {missed} without a cluster at them")
        if case.noise <= NO_FAR_CLUSTERS_UP_TO and case.far(results):
            failures.append(f"{case.program} on {case.name()}: {case.far(results)} clusters far from every body")
    return failures


def all_cases():
    return [Case(body, line(depth), exact, dip, susc, component, depth, inclination, noise)
            for body, line, exact, dip, susc in BODIES
            for component in INPUTS
            for depth in DEPTHS
            for inclination in INCLINATIONS
            for noise in NOISES]


def read_report(path, program):
    """(position, depth, dip, susc) of every solution line of a report, in order; lines with a
    field of asterisks skipped."""
    solutions = []
    with open(path, "rb") as report:
        lines = report.read().decode("ascii").split("\r\n")
    for line in lines[2:]:
        if line.startswith(" # of solutions") or not line.strip():
            continue
        fields = [line[i:i + 12] for i in range(0, len(line), 12)]
        try:
            solutions.append((float(fields[0]), float(fields[1]), float(fields[2]), float(fields[-1])))
        except ValueError:
            continue
    return solutions


def run_case(case, tools, work):
    folder = os.path.join(work, case.name())
    os.makedirs(folder, exist_ok=True)
    model = os.path.join(folder, "body.model")
    deck = os.path.join(folder, "profile.dek")
    with open(model, "w") as out:
        out.write(case.model_line + "\n")
    start, end = case.profile_range()
    command = [tools["magforward"], model, "--totf", f"{TOTF:g}", "--inc", f"{case.inclination:g}",
               "--from", f"{start:g}", "--to", f"{end:g}", "--step", f"{SAMPLING:g}",
               "--component", case.component, "--deck", deck,
               "--spans", ",".join(str(s) for s in case.spans()), "--tol", f"{case.tolerance():g}", "-q"]
    if case.noise > 0:
        command += ["--noise", f"{case.noise_in_component():g}", "--seed", str(SEED)]
    subprocess.run(command, check=True)
    results = {}
    for program in PROGRAMS:
        report = os.path.join(folder, f"profile.{program}.rep")
        subprocess.run([tools[program], deck, report], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        results[program] = [s for s in read_report(report, program)
                            if abs(s[0] - case.position) <= NEAR * case.depth]
    results["clusters"] = clusters_of(folder, deck, tools)
    return results


# The clusters of both reports as depthsection finds them with its default reaches (10% of the
# depth) and core count (3), no other filter.
CLUSTER_OPTIONS = ["--cluster"]


def clusters_of(folder, deck, tools):
    """{program: [(x, depth, count)]} of the clusters of the reports beside `deck`."""
    table = os.path.join(folder, "clusters.csv")
    subprocess.run([tools["depthsection"], deck, "--edge", deck[:-4] + ".edgefit.rep",
                    "--dyke", deck[:-4] + ".dyke.rep", *CLUSTER_OPTIONS, "--cluster-csv", table, "-q"],
                   check=True)
    found = {program: [] for program in PROGRAMS}
    with open(table, newline="") as rows:
        for row in csv.DictReader(rows):
            program = "edgefit" if row["program"] == "edge" else "dyke"
            found[program].append((float(row["x0"]), float(row["depth"]), int(row["count"])))
    return found


def nearest_cluster(clusters, position):
    return min(clusters, key=lambda c: (abs(c[0] - position), c[1])) if clusters else None


def far_clusters(clusters, positions, depth):
    """Clusters more than NEAR depths from every body."""
    return sum(1 for c in clusters if min(abs(c[0] - p) for p in positions) > NEAR * depth)


# Column groups: each a function (case, results) -> cells, with its headings.

def truth_columns(case, results):
    return [case.component, f"{case.depth:g}", f"{case.inclination:g}", f"{case.noise:g}",
            f"{case.position:g}", f"{case.depth:g}"]


TRUTH_HEADINGS = ["input", "depth", "inc", "noise", "x", "z"]


def quartile_spread(values):
    if len(values) < 2:
        return 0.0
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[2] - q[0]


def program_columns(program):
    def columns(case, results):
        near = results[program]
        if not near:
            return ["-", "-", "-", "-", "0"]
        xs = [s[0] for s in near]
        zs = [s[1] for s in near]
        return [f"{statistics.median(xs):.1f}", f"{statistics.median(zs):.1f}",
                f"{quartile_spread(xs):.1f}", f"{quartile_spread(zs):.1f}", str(len(near))]
    return columns


def program_headings(program):
    return [f"{program} x", f"{program} z", "spread x", "spread z", "n"]


def cluster_columns(program):
    def columns(case, results):
        clusters = results["clusters"][program]
        near = nearest_cluster(clusters, case.position)
        far = str(far_clusters(clusters, [case.position], case.depth))
        if near is None:
            return ["-", "-", far]
        return [f"{near[0]:.1f}", f"{near[1]:.1f}", far]
    return columns


def cluster_headings(program):
    return [f"{program} cluster x", f"{program} cluster z", "far"]


COLUMN_GROUPS = [(truth_columns, TRUTH_HEADINGS)] + \
                [(program_columns(p), program_headings(p)) for p in PROGRAMS] + \
                [(cluster_columns(p), cluster_headings(p)) for p in PROGRAMS]


def errors(case, results, program):
    """Median position and depth errors in percent of the depth, or None without solutions."""
    near = results[program]
    if not near:
        return None
    x = statistics.median(s[0] for s in near)
    z = statistics.median(s[1] for s in near)
    return (100.0 * (x - case.position) / case.depth, 100.0 * (z - case.depth) / case.depth)


def percent_range(values):
    if not values:
        return "no solutions"
    low, high = min(values), max(values)
    return f"{low:+.1f}% to {high:+.1f}%" if round(low, 1) != round(high, 1) else f"{low:+.1f}%"


def summary(cases, outcomes):
    lines = ["| body | input | " + " | ".join(
        f"{p} depth error, noise-free | {p} depth error, 1 nT" for p in PROGRAMS) + " |",
        "|---|---|" + "---|---|" * len(PROGRAMS)]
    exact = {p: [] for p in PROGRAMS}
    for body, *_ in BODIES:
        for component in INPUTS:
            row = [body, component]
            for program in PROGRAMS:
                for noise in NOISES:
                    group = [errors(c, r, program) for c, r in zip(cases, outcomes)
                             if c.body == body and c.component == component and c.noise == noise]
                    depth_errors = [e[1] for e in group if e is not None]
                    missing = sum(1 for e in group if e is None)
                    cell = percent_range(depth_errors)
                    if missing and depth_errors:
                        cell += f" ({missing} of {len(group)} cases without solutions)"
                    row.append(cell)
                    if noise == 0 and depth_errors and not missing and \
                            all(abs(e[0]) <= 1.0 and abs(e[1]) <= 1.0 for e in group):
                        exact[program].append((f"{body} ({component})",
                                               max(max(abs(e[0]), abs(e[1])) for e in group)))
            lines.append("| " + " | ".join(row) + " |")
    return exact, "\n".join(lines)


def document(cases, outcomes, several, several_outcomes):
    exact, summary_table = summary(cases, outcomes)
    out = []
    out.append("# How well edgefit and dyke recover known bodies")
    out.append("")
    out.append("Generated by `tools/validation.py` from synthetic profiles that `magforward` computes; "
               "CI runs the script and fails when this page differs from what it writes, so the "
               "figures are those of the programs as they are. Do not edit by hand: run "
               "`cmake --build build --target validation`.")
    out.append("")
    out.append("## The cases")
    out.append("")
    out.append(f"A ground profile heading magnetic north (`str` 0) over one body at position 0, "
               f"from {PROFILE_HALF_LENGTH:g} depths before it to {PROFILE_HALF_LENGTH:g} depths "
               f"after it, sampled every {SAMPLING:g} m, in a field of {TOTF:g} nT. Bodies: a thin "
               "sheet (width a tenth of its depth, dip 60, susceptibility 0.1), thick dykes as wide "
               "as their depth and three times as wide (dip 60, susceptibility 0.02), and contacts "
               "dipping 45, 90 and 135 degrees with the body on the side of larger positions "
               "(susceptibility 0.02); none has a bottom. Each is computed as the total field, its "
               "horizontal derivative (`dx`) and its vertical derivative (`dz`), for depths 50, "
               "100 and 200 m and inclinations 30, 60 and 90 degrees, without noise and with "
               f"Gaussian noise of 1 nT (for a derivative, 1 nT over one sample spacing: "
               f"{1.0 / SAMPLING:g} nT/m; seed {SEED}). The deck's spans grow with the depth "
               "(1, 2, 4 at 50 m; 2, 4, 8 at 100 m; 4, 8, 16 at 200 m) and its tolerance is a "
               "tenth of the depth.")
    out.append("")
    out.append(f"Columns: the truth (`x`, `z`: position and depth of the sheet's top edge, the dyke's "
               "top centre, the contact's corner), then for each program the median position and "
               f"depth of its kept solutions within {NEAR:g} depths of the body, their spread (the "
               "interquartile range) and their count `n`; then for each program the cluster of its "
               f"solutions nearest the body (`depthsection {' '.join(CLUSTER_OPTIONS)}`: its median "
               f"position and depth) and `far`, its clusters more than {NEAR:g} depths from the body. "
               "All lengths in metres.")
    out.append("")
    out.append("## What the table shows")
    out.append("")
    for program in PROGRAMS:
        if exact[program]:
            bodies = "; ".join(name for name, _ in exact[program])
            largest = max(error for _, error in exact[program])
            out.append(f"- `{program}` recovers exactly, in every noise-free case (all depths and "
                       f"inclinations): {bodies}. The largest error of their medians is "
                       f"{largest:.2f}% of the depth in position or depth.")
        else:
            out.append(f"- `{program}` recovers no body exactly.")
    checked = [(c, p) for c, r in zip(cases, outcomes) for p in PROGRAMS
               if dip_and_susc_recovered(c, r, p) is not None]
    recovered = sum(1 for c, p in checked
                    if dip_and_susc_recovered(c, outcomes[cases.index(c)], p))
    out.append("- Each window model is the vertical derivative of its body (plus a linear trend): "
               "`edgefit`'s of a contact, `dyke`'s of a thick dyke. On the vertical derivative the "
               "programs also report the body's dip and its susceptibility divided by 4 pi as "
               "`susc`, provided 2I' - dip lies between 0 and 90 degrees (the phase angle they "
               f"recover is folded into that range): {recovered} of the {len(checked)} noise-free "
               "cases where that holds.")
    out.append("- The thin sheet's derivatives are the dyke model with a half-width of zero, so "
               "`dyke` finds their position and depth exactly while its half-widths scatter.")
    out.append("- For every other body and input the window model does not describe the profile, "
               "and the depth is off by the amounts below: the median depth error of each case in "
               "percent of the true depth, smallest and largest over the depths and inclinations. "
               "With 1 nT of noise the exact cases scatter too, and the screening keeps far fewer "
               "solutions (see `n`).")
    out.append("- " + cluster_summary(cases, outcomes))
    out.append("")
    out.append(summary_table)
    out.append("")
    out.append("## The table")
    headings = [h for _, group in COLUMN_GROUPS for h in group]
    for body, *_ in BODIES:
        out.append("")
        out.append(f"### {body}")
        out.append("")
        out.append("| " + " | ".join(headings) + " |")
        out.append("|" + "---|" * len(headings))
        for case, results in zip(cases, outcomes):
            if case.body != body:
                continue
            cells = [cell for columns, _ in COLUMN_GROUPS for cell in columns(case, results)]
            out.append("| " + " | ".join(cells) + " |")
    out.append("")
    out += multi_section(several, several_outcomes)
    return "\n".join(out)


def multi_section(cases, outcomes):
    out = ["## Several bodies on one line, with noise", ""]
    out.append(f"{MULTI_COUNT} bodies of one kind on one line, all {MULTI_DEPTH:g} m deep, "
               f"{', '.join(f'{s:g}' for s in MULTI_SEPARATIONS)} depths apart (the first at position 0), "
               f"inclination {MULTI_INCLINATION:g}, with Gaussian noise of "
               f"{', '.join(f'{n:g}' for n in MULTI_NOISES)} nT (for a derivative, over one sample "
               "spacing), each on the input where one program's window model is exact for the body; "
               "otherwise as above. The solutions of that program are clustered by `depthsection "
               f"{' '.join(CLUSTER_OPTIONS)}` (reaches of 10% of the depth, at least 3 solutions within "
               "reach of a core), with no other filter.")
    out.append("")
    out.append("Columns: for each body the cluster nearest it, its position less the body's (`dx`) and "
               f"its median depth (`z`); `found`: the bodies whose nearest cluster lies within "
               f"{FOUND_POSITION:g} m (one station spacing) and within {100 * FOUND_DEPTH:g}% of the "
               f"depth; `far`: clusters more than {NEAR:g} depths from every body; `clusters`: all of "
               "the program's clusters.")
    out.append("")
    goals = "; ".join(f"{body} ({component}): every body found up to {noise:g} nT at {separation:g} "
                      "depths apart or more" for (body, component), (noise, separation) in MULTI_GOALS.items())
    out.append(f"The test holds these rows to: {goals}; and no far cluster in any case up to "
               f"{NO_FAR_CLUSTERS_UP_TO:g} nT. The other rows are as they come: at 2 depths apart the "
               "bodies' anomalies overlap and no window sees one body alone, and with more noise the "
               "programs' own screening keeps too few solutions for a cluster at each body. `dyke`'s "
               "ten-point windows are the most sensitive to noise.")
    headings = MULTI_HEADINGS
    for body, component, program in MULTI_BODIES:
        out.append("")
        out.append(f"### {body} ({component}), clusters of {program}")
        out.append("")
        out.append("| " + " | ".join(headings) + " |")
        out.append("|" + "---|" * len(headings))
        for case, results in zip(cases, outcomes):
            if case.body == body and case.component == component:
                out.append("| " + " | ".join(multi_columns(case, results)) + " |")
    out.append("")
    return out


def cluster_summary(cases, outcomes):
    """How the cluster nearest the body compares with the median of the solutions near it, on the
    noisy cases where a program's model is exact."""
    median_errors, cluster_errors, without = [], [], 0
    for case, results in zip(cases, outcomes):
        if case.noise == 0:
            continue
        for program in case.exact_for:
            e = errors(case, results, program)
            near = nearest_cluster(results["clusters"][program], case.position)
            if e is None or near is None or abs(near[0] - case.position) > NEAR * case.depth:
                without += 1
                continue
            median_errors.append(abs(e[1]))
            cluster_errors.append(abs(100.0 * (near[1] - case.depth) / case.depth))
    if not cluster_errors:
        return "With noise no exact case has a cluster near its body."
    return (f"With noise, on the {len(cluster_errors)} cases where a program's model is exact and both "
            "a median and a cluster lie near the body, the cluster's median depth is off by "
            f"{statistics.median(cluster_errors):.1f}% of the depth (median over the cases; at most "
            f"{max(cluster_errors):.1f}%), the median of the solutions near the body by "
            f"{statistics.median(median_errors):.1f}% (at most {max(median_errors):.1f}%); "
            f"the other {without} have no cluster (or no solution) within {NEAR:g} depths of the body: "
            "the screening keeps too few solutions there for a core of three.")


def dip_and_susc_recovered(case, results, program):
    """On the vertical derivative the window models are the exact bodies, and the programs report
    the true dip and susc = k / 4 pi when 2I' - dip (their phase angle, folded into 0..90) lies in
    0..90. None when that does not apply to the case, else whether the medians agree."""
    phase = 2.0 * case.inclination - case.dip
    if case.noise != 0 or case.component != "dz" or program not in case.exact_for or not 0 <= phase <= 90:
        return None
    near = results[program]
    if not near:
        return False
    dip = statistics.median(s[2] for s in near)
    susc = statistics.median(s[3] for s in near)
    return abs(dip - case.dip) <= 0.5 and abs(susc * 4.0 * math.pi - case.susc) <= 0.01 * case.susc


def check_exact_rows(cases, outcomes):
    failures = []
    for case, results in zip(cases, outcomes):
        if case.noise != 0:
            continue
        for program in case.exact_for:
            e = errors(case, results, program)
            if e is None or abs(e[0]) > 1.0 or abs(e[1]) > 1.0:
                failures.append(f"{program} on {case.name()}: errors (position, depth) in % of depth: {e}")
            if dip_and_susc_recovered(case, results, program) is False:
                failures.append(f"{program} on {case.name()}: the dip or susc differs from the body's")
    return failures


NUMBER = re.compile(r"[-+]?\d+(?:\.\d+)?")


def same_document(expected, actual):
    """Equal text, numbers equal within the rounding of the last digits shown and counts within 10%."""
    expected_lines, actual_lines = expected.splitlines(), actual.splitlines()
    if len(expected_lines) != len(actual_lines):
        return f"{len(actual_lines)} lines instead of {len(expected_lines)}"
    for number, (a, b) in enumerate(zip(expected_lines, actual_lines), start=1):
        if NUMBER.sub("#", a) != NUMBER.sub("#", b):
            return f"line {number} differs:\n  {a}\n  {b}"
        for x, y in zip(NUMBER.findall(a), NUMBER.findall(b)):
            fx, fy = float(x), float(y)
            if abs(fx - fy) > max(0.2, 0.1 * abs(fx)):
                return f"line {number}: {y} instead of {x}:\n  {a}\n  {b}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--magforward", required=True)
    parser.add_argument("--edgefit", required=True)
    parser.add_argument("--dyke", required=True)
    parser.add_argument("--depthsection", required=True)
    parser.add_argument("--work", required=True, help="folder for the decks and reports")
    parser.add_argument("--out", required=True, help="the document to write")
    parser.add_argument("--check", action="store_true", help="assert the exact rows")
    parser.add_argument("--compare", help="assert the document equals this one")
    args = parser.parse_args()
    tools = {"magforward": args.magforward, "edgefit": args.edgefit, "dyke": args.dyke,
             "depthsection": args.depthsection}

    cases = all_cases()
    several = multi_cases()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        outcomes = list(pool.map(lambda case: run_case(case, tools, args.work), cases + several))
    outcomes, several_outcomes = outcomes[:len(cases)], outcomes[len(cases):]
    text = document(cases, outcomes, several, several_outcomes)
    partial = args.out + ".part"
    with open(partial, "w") as out:
        out.write(text)
    os.replace(partial, args.out)

    status = 0
    if args.check:
        for failure in check_exact_rows(cases, outcomes) + check_multi_rows(several, several_outcomes):
            print(f"validation: not exact: {failure}", file=sys.stderr)
            status = 1
    if args.compare:
        with open(args.compare) as committed:
            difference = same_document(committed.read(), text)
        if difference:
            print(f"validation: {args.compare} is out of date ({difference}); regenerate it with "
                  "`cmake --build build --target validation`", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
