#!/usr/bin/env python3
"""Writes docs/validation.md: how well edgefit and dyke recover bodies of known depth.

Each case is a synthetic profile computed by magforward over one body (thin sheet, thick dyke,
contact), as the total field or one of its derivatives, with or without noise. Both programs run
on the case's deck. A noise-free case runs three times: on the deck as written and on two copies
whose values moved by one unit in the last place (up or down by a fixed pseudo-random pattern,
and the other way); a figure that differs between the three is shown as "unstable". A noisy case runs once per noise
seed, and its row gives statistics over the seeds: in how many a cluster finds the body, and the
median and quartiles of the depth error. Last, the survey of several bodies of
tools/noisy_survey.py runs through magsurvey all with the sources, at several inclinations and
noises and for several seeds, counted as tools/noisy_sources.py counts it.

    tools/validation.py --magforward M --edgefit E --dyke D --depthsection S --magsurvey V --work DIR
        --out docs/validation.md
    tools/validation.py ... --out build/validation.md --check --compare docs/validation.md --survey-run=-60,1
    tools/validation.py ... --out build/validation.md --check --every 4 --compare docs/validation.md

--check asserts that the noise-free rows where a program's window model is exact recover the
body within 1% in depth and position, stably, and that on the lines of several bodies with noise
the clusters of the exact program meet the goals listed in MULTI_GOALS; --compare asserts that
the document written equals the committed one (numbers within the rounding of the last digits
shown), so it cannot go stale. --every K runs only every K-th case and compares the rows of those
cases with the committed page, whose summary it leaves unchecked. --survey-run INC,SEED runs the
survey only at that inclination, noise-free and with that seed, and compares only its rows.

To add columns: write one function taking (case, results) and returning cells, and list it with
its headings in COLUMN_GROUPS (noise-free rows) or SEED_COLUMN_GROUPS (rows over the seeds).
"""

import argparse
import csv
import concurrent.futures
import math
import os
import queue
import random
import re
import shutil
import statistics
import subprocess
import sys

import noisy_sources
import noisy_survey

# The Earth's field and the survey of every case: a ground profile heading magnetic north.
TOTF = 50000.0
SAMPLING = 10.0
PROFILE_HALF_LENGTH = 10.0  # in depths, each side of the body
NEAR = 2.0                  # solutions within this many depths of the body count as near it
SEEDS = list(range(1, 11))  # the noise seeds of every noisy case
# The last-place patterns of the noise-free decks: each value steps to the neighbouring double,
# up or down as the pseudo-random bits of LAST_PLACE_SEED say, and in the second pattern the other
# way. Alternating steps would not do: a window of an even span sees every one of its values step
# the same way, a scaling that the models absorb.
LAST_PLACE_SEED = 1
LAST_PLACE_PATTERNS = [1, -1]
UNSTABLE = "unstable"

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
NOISES = [0.0, 0.5, 1.0]
PROGRAMS = ["edgefit", "dyke"]
# A cluster finds a body when it lies within one station spacing of it and its median depth
# within 10% of the body's depth.
FOUND_POSITION = SAMPLING
FOUND_DEPTH = 0.1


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
        self.positions = [self.position]

    def name(self):
        body = re.sub(r"[^a-z0-9]+", "-", self.body).strip("-")
        return f"{body}.{self.component}.z{self.depth:g}.i{self.inclination:g}.n{self.noise:g}"

    # The deck runs as magsurvey decks runs it: towards magnetic north (str 0), or towards
    # magnetic south (str 180) where the inclination is negative, so that I' = |inc|. The body
    # stays where it is on the ground: seen from the south, its dip is 180 less its own and a
    # contact's magnetic side lies towards smaller positions.
    def deck_str(self):
        return 180.0 if self.inclination < 0 else 0.0

    def effective_inclination(self):
        return abs(self.inclination)

    def deck_dip(self):
        return 180.0 - self.dip if self.inclination < 0 else self.dip

    def drops(self, program):
        """Whether the program drops every window of the body by its manual: on dx dyke keeps a
        more magnetic dyke only where it dips towards increasing position."""
        return program == "dyke" and self.component == "dx" and self.deck_dip() >= 90 and self.susc > 0

    def deck_model(self):
        if self.inclination >= 0:
            return self.model_line
        side = {"right": "left", "left": "right"}
        line = re.sub(r"\bdip=([0-9.]+)", lambda m: f"dip={180.0 - float(m.group(1)):g}", self.model_line)
        return re.sub(r"\bside=(right|left)", lambda m: f"side={side[m.group(1)]}", line)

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
# What --check holds the exact program's clusters to. (body, input): the largest noise and the
# smallest separation at which every body is found in every seed.
MULTI_GOALS = {("thin sheet", "field"): (0.5, 5.0), ("contact, dip 90", "dz"): (0.1, 5.0)}
# No cluster more than NEAR depths from every body up to this noise, for every case and seed.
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


def multi_cases():
    return [MultiCase(body, component, program, separation, noise)
            for body, component, program in MULTI_BODIES
            for separation in MULTI_SEPARATIONS
            for noise in MULTI_NOISES]


# The exact cases of each program at inclinations of both signs, one depth, noise-free and with
# one noise, the decks running as magsurvey decks runs them.
SIGNED_INCLINATIONS = [-80.0, -60.0, -30.0, -10.0, 10.0, 30.0, 60.0, 80.0]
SIGNED_DEPTH = 100.0
SIGNED_NOISES = [0.0, 0.5]


def signed_cases(every=1):
    """The cases of every `every`-th (body, input, inclination), each with all its noises."""
    groups = [(body, line, exact, dip, susc, component, inclination)
              for body, line, exact, dip, susc in BODIES
              for component in INPUTS if exact.get(component)
              for inclination in SIGNED_INCLINATIONS][::every]
    return [Case(body, line(SIGNED_DEPTH), exact, dip, susc, component, SIGNED_DEPTH, inclination, noise)
            for body, line, exact, dip, susc, component, inclination in groups
            for noise in SIGNED_NOISES]


def all_cases():
    return [Case(body, line(depth), exact, dip, susc, component, depth, inclination, noise)
            for body, line, exact, dip, susc in BODIES
            for component in INPUTS
            for depth in DEPTHS
            for inclination in INCLINATIONS
            for noise in NOISES]


# Running the programs. A case's outcome is a list of results, each {program: solutions near a
# body, "clusters": {program: [(x, depth, count)]}}: for a noise-free case those of the deck as
# written and then of its last-place patterns, for a noisy case one per seed.

def read_report(path):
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


def write_deck(case, tools, folder, seed):
    os.makedirs(folder, exist_ok=True)
    model = os.path.join(folder, "body.model")
    deck = os.path.join(folder, "profile.dek")
    with open(model, "w") as out:
        out.write(case.deck_model() + "\n")
    start, end = case.profile_range()
    command = [tools["magforward"], model, "--totf", f"{TOTF:g}", "--inc", f"{case.inclination:g}",
               "--azimuth", f"{case.deck_str():g}", "--from", f"{start:g}", "--to", f"{end:g}", "--step", f"{SAMPLING:g}",
               "--component", case.component, "--deck", deck,
               "--spans", ",".join(str(s) for s in case.spans()), "--tol", f"{case.tolerance():g}", "-q"]
    if seed is not None:
        command += ["--noise", f"{case.noise_in_component():g}", "--seed", str(seed)]
    subprocess.run(command, check=True)
    return deck


def last_place_deck(deck, direction):
    """A copy of `deck` whose values are their neighbouring doubles, up or down by the pattern
    (`direction` -1 reverses it)."""
    with open(deck) as source:
        lines = source.read().splitlines()
    spans = int(lines[1].split()[0])
    header = 2
    listed = 0
    while listed < spans:  # the spans may take more than one line
        listed += len(lines[header].split())
        header += 1
    out = lines[:header]
    bits = random.Random(LAST_PLACE_SEED)
    for line in lines[header:]:
        position, value = line.split()
        sign = direction if bits.getrandbits(1) else -direction
        out.append(f"{position} {math.nextafter(float(value), sign * math.inf)!r}")
    moved = deck[:-4] + (".last-place" if direction > 0 else ".last-place-reversed") + ".dek"
    with open(moved, "w") as target:
        target.write("\n".join(out) + "\n")
    return moved


def run_deck(case, deck, tools):
    results = {}
    for program in PROGRAMS:
        report = deck[:-4] + f".{program}.rep"
        subprocess.run([tools[program], deck, report], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)
        results[program] = [s for s in read_report(report)
                            if min(abs(s[0] - p) for p in case.positions) <= NEAR * case.depth]
    results["clusters"] = clusters_of(deck, tools)
    return results


def run_job(job, tools, work):
    case, seed = job
    folder = os.path.join(work, case.name())
    if seed is None:
        deck = write_deck(case, tools, folder, None)
        return [run_deck(case, d, tools) for d in [deck] + [last_place_deck(deck, s) for s in LAST_PLACE_PATTERNS]]
    return run_deck(case, write_deck(case, tools, os.path.join(folder, f"seed{seed}"), seed), tools)


def jobs_of(cases):
    return [(case, None) for case in cases if case.noise == 0] + \
           [(case, seed) for case in cases if case.noise != 0 for seed in SEEDS]


def run_all(cases, tools, work, workers):
    jobs = jobs_of(cases)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        done = list(pool.map(lambda job: run_job(job, tools, work), jobs))
    outcomes = {}
    for (case, seed), results in zip(jobs, done):
        if seed is None:
            outcomes[case] = results
        else:
            outcomes.setdefault(case, []).append(results)
    return [outcomes[case] for case in cases]


def worker_count():
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:
        return os.cpu_count() or 2


# The clusters of both reports as depthsection finds them with its default reaches (10% of the
# depth) and core count (3), no other filter.
CLUSTER_OPTIONS = ["--cluster"]


def clusters_of(deck, tools):
    """{program: [(x, depth, count)]} of the clusters of the reports beside `deck`."""
    table = deck[:-4] + ".clusters.csv"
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


def finds(clusters, position, depth):
    """Whether a cluster lies within FOUND_POSITION of the body and FOUND_DEPTH of its depth."""
    return any(abs(c[0] - position) <= FOUND_POSITION and abs(c[1] - depth) <= FOUND_DEPTH * depth
               for c in clusters)


def depth_error(case, results, program):
    """The depth error of the median of the solutions near the body, in percent of the depth."""
    near = results[program]
    if not near:
        return None
    return 100.0 * (statistics.median(s[1] for s in near) - case.depth) / case.depth


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def fixed(value):
    """`value` to one decimal, a negative zero as 0.0: the sign of a zero rounding is no result."""
    return f"{round(value, 1) + 0.0:.1f}"


def signed_percent(value):
    return f"{round(value, 1) + 0.0:+.1f}%"


# Noise-free rows: column groups, each a function (case, results) -> cells, with its headings.

def truth_columns(case, results):
    return [case.component, f"{case.depth:g}", f"{case.inclination:g}", f"{case.position:g}", f"{case.depth:g}"]


TRUTH_HEADINGS = ["input", "depth", "inc", "x", "z"]


def spread(values):
    low, high = quartiles(values)
    return high - low


def program_columns(program):
    def columns(case, results):
        near = results[program]
        if not near:
            return ["-", "-", "-", "-", "0"]
        xs = [s[0] for s in near]
        zs = [s[1] for s in near]
        return [fixed(statistics.median(xs)), fixed(statistics.median(zs)),
                fixed(spread(xs)), fixed(spread(zs)), str(len(near))]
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
        return [fixed(near[0]), fixed(near[1]), far]
    return columns


def cluster_headings(program):
    return [f"{program} cluster x", f"{program} cluster z", "far"]


COLUMN_GROUPS = [(truth_columns, TRUTH_HEADINGS)] + \
                [(program_columns(p), program_headings(p)) for p in PROGRAMS] + \
                [(cluster_columns(p), cluster_headings(p)) for p in PROGRAMS]


def shown_cells(case, outcome):
    """The cells of a noise-free row, each one that any last-place pattern changes as UNSTABLE."""
    def cells(results):
        return [cell for columns, _ in COLUMN_GROUPS for cell in columns(case, results)]
    written, *moved = [cells(results) for results in outcome]
    return [cell if all(m[k] == cell for m in moved) else UNSTABLE for k, cell in enumerate(written)]


def stable_depth_error(case, outcome, program):
    """(depth error or None, whether the program's median depth is stable) of a noise-free case."""
    depth_cell = [h for _, group in COLUMN_GROUPS for h in group].index(f"{program} z")
    return depth_error(case, outcome[0], program), shown_cells(case, outcome)[depth_cell] != UNSTABLE


# Noisy rows: statistics over the seeds, each a function (case, outcome) -> cells.

def seed_truth_columns(case, outcome):
    return [case.component, f"{case.depth:g}", f"{case.inclination:g}", f"{case.noise:g}"]


SEED_TRUTH_HEADINGS = ["input", "depth", "inc", "noise"]


def seeds_finding(case, outcome, program):
    return sum(1 for results in outcome if finds(results["clusters"][program], case.position, case.depth))


def seed_errors(case, outcome, program):
    return [e for e in (depth_error(case, results, program) for results in outcome) if e is not None]


def seed_columns(program):
    def columns(case, outcome):
        errors = seed_errors(case, outcome, program)
        far = sum(1 for results in outcome if far_clusters(results["clusters"][program], case.positions, case.depth))
        cells = [str(seeds_finding(case, outcome, program))]
        if errors:
            low, high = quartiles(errors)
            cells += [signed_percent(statistics.median(errors)),
                      f"{signed_percent(low)[:-1]} to {signed_percent(high)[:-1]}"]
        else:
            cells += ["-", "-"]
        return cells + [str(len(errors)), str(far)]
    return columns


def seed_headings(program):
    return [f"{program} found", f"{program} depth error", "quartiles", "with solutions", "far"]


SEED_COLUMN_GROUPS = [(seed_truth_columns, SEED_TRUTH_HEADINGS)] + \
                     [(seed_columns(p), seed_headings(p)) for p in PROGRAMS]


def seed_cells(case, outcome):
    return [cell for columns, _ in SEED_COLUMN_GROUPS for cell in columns(case, outcome)]


# The summary.

def percent_range(values):
    low, high = signed_percent(min(values)), signed_percent(max(values))
    return f"{low} to {high}" if low != high else low


def noise_free_cell(group):
    """The range of the stable depth errors of a group of noise-free (case, outcome, program)."""
    errors = [stable_depth_error(c, o, p) for c, o, p in group]
    values = [e for e, stable in errors if stable and e is not None]
    notes = []
    missing = sum(1 for e, stable in errors if stable and e is None)
    unstable = sum(1 for _, stable in errors if not stable)
    if missing:
        notes.append(f"{missing} of {len(group)} without solutions")
    if unstable:
        notes.append(f"{unstable} of {len(group)} unstable")
    cell = percent_range(values) if values else "no stable solutions" if unstable else "no solutions"
    return cell + (f" ({', '.join(notes)})" if notes and len(notes) + len(values) > 1 else "")


def noisy_cell(group):
    """The range over a group of noisy (case, outcome, program) of their median depth errors over
    the seeds."""
    medians = [statistics.median(e) for e in (seed_errors(c, o, p) for c, o, p in group) if e]
    missing = len(group) - len(medians)
    if not medians:
        return "no solutions"
    cell = percent_range(medians)
    return cell + (f" ({missing} of {len(group)} without solutions in any seed)" if missing else "")


def depth_error_summary(cases, outcomes):
    headings = ["body", "input"] + [f"{p} depth error, {noise_name(n)}" for p in PROGRAMS for n in NOISES]
    lines = ["| " + " | ".join(headings) + " |", "|" + "---|" * len(headings)]
    for body, *_ in BODIES:
        for component in INPUTS:
            row = [body, component]
            for program in PROGRAMS:
                for noise in NOISES:
                    group = [(c, o, program) for c, o in zip(cases, outcomes)
                             if c.body == body and c.component == component and c.noise == noise]
                    row.append(noise_free_cell(group) if noise == 0 else noisy_cell(group))
            lines.append("| " + " | ".join(row) + " |")
    return lines


def noise_name(noise):
    return "noise-free" if noise == 0 else f"{noise:g} nT"


def exact_recoveries(cases, outcomes):
    """{program: [(body (input), largest error)]} of the bodies it recovers within 1%, stably, in
    every noise-free case."""
    exact = {p: [] for p in PROGRAMS}
    for body, *_ in BODIES:
        for component in INPUTS:
            group = [(c, o) for c, o in zip(cases, outcomes)
                     if c.body == body and c.component == component and c.noise == 0]
            for program in PROGRAMS if group else []:
                errors = [position_and_depth_errors(c, o[0], program) for c, o in group]
                if all(e is not None and abs(e[0]) <= 1.0 and abs(e[1]) <= 1.0 for e in errors) and \
                        all(stable_depth_error(c, o, program)[1] for c, o in group):
                    exact[program].append((f"{body} ({component})",
                                           max(max(abs(e[0]), abs(e[1])) for e in errors)))
    return exact


def position_and_depth_errors(case, results, program):
    """Median position and depth errors in percent of the depth, or None without solutions."""
    near = results[program]
    if not near:
        return None
    x = statistics.median(s[0] for s in near)
    return 100.0 * (x - case.position) / case.depth, depth_error(case, results, program)


def finding_summary(cases, outcomes):
    """For each body and input with an exact program and each noise: in how many of its cases the
    program's clusters find the body in every seed, in half of them or more, in fewer, in none."""
    seeds = len(SEEDS)
    headings = ["body", "input", "program", "noise", "cases", f"found in all {seeds} seeds",
                f"in {(seeds + 1) // 2} to {seeds - 1}", f"in 1 to {(seeds - 1) // 2}", "in none",
                "depth error (median over the cases)"]
    lines = ["| " + " | ".join(headings) + " |", "|" + "---|" * len(headings)]
    totals = {}
    for body, _, exact, *_ in BODIES:
        for component in INPUTS:
            for program in exact.get(component, []):
                for noise in [n for n in NOISES if n != 0]:
                    group = [(c, o) for c, o in zip(cases, outcomes)
                             if c.body == body and c.component == component and c.noise == noise]
                    found = [seeds_finding(c, o, program) for c, o in group]
                    bins = [sum(1 for f in found if f == seeds),
                            sum(1 for f in found if 2 * f >= seeds and f < seeds),
                            sum(1 for f in found if 0 < f and 2 * f < seeds),
                            sum(1 for f in found if f == 0)]
                    total = totals.setdefault((program, noise), [0, 0, 0, 0, 0])
                    for k, count in enumerate([len(group)] + bins):
                        total[k] += count
                    medians = [statistics.median(e) for e in (seed_errors(c, o, program) for c, o in group) if e]
                    error = signed_percent(statistics.median(medians)) if medians else "-"
                    lines.append("| " + " | ".join([body, component, program, f"{noise:g}", str(len(group))] +
                                                   [str(b) for b in bins] + [error]) + " |")
    return totals, lines


def cluster_summary(cases, outcomes):
    """How the cluster nearest the body compares with the median of the solutions near it, on the
    noisy runs where a program's model is exact."""
    median_errors, cluster_errors, without, runs = [], [], 0, 0
    for case, outcome in zip(cases, outcomes):
        if case.noise == 0:
            continue
        for program in case.exact_for:
            for results in outcome:
                runs += 1
                e = depth_error(case, results, program)
                near = nearest_cluster(results["clusters"][program], case.position)
                if e is None or near is None or abs(near[0] - case.position) > NEAR * case.depth:
                    without += 1
                    continue
                median_errors.append(abs(e))
                cluster_errors.append(abs(100.0 * (near[1] - case.depth) / case.depth))
    if not cluster_errors:
        return "With noise no exact case has a cluster near its body."
    return (f"Of the {runs} noisy runs (cases times seeds) where a program's model is exact, "
            f"{len(cluster_errors)} have both a cluster and solutions within {NEAR:g} depths of the "
            "body: there the cluster's median depth is off by "
            f"{statistics.median(cluster_errors):.1f}% of the depth (median over the runs; at most "
            f"{max(cluster_errors):.1f}%), the median of the solutions near the body by "
            f"{statistics.median(median_errors):.1f}% (at most {max(median_errors):.1f}%). "
            f"The other {without} have no cluster (or no solution) that near: the screening keeps "
            "too few solutions there for a core of three.")


def dip_and_susc_recovered(case, results, program):
    """On the vertical derivative the window models are the exact bodies, and the programs report
    the true dip and susc = k / 4 pi when 2I' - dip (their phase angle, folded into 0..90) lies in
    0..90. None when that does not apply to the case, else whether the medians agree."""
    phase = 2.0 * case.effective_inclination() - case.deck_dip()
    if case.noise != 0 or case.component != "dz" or program not in case.exact_for or not 0 <= phase <= 90:
        return None
    near = results[program]
    if not near:
        return False
    dip = statistics.median(s[2] for s in near)
    susc = statistics.median(s[3] for s in near)
    # A contact whose magnetic side lies towards smaller positions gives -k / 4 pi.
    sign = -1.0 if "side=left" in case.deck_model() else 1.0
    return abs(dip - case.deck_dip()) <= 0.5 and abs(sign * susc * 4.0 * math.pi - case.susc) <= 0.01 * case.susc


def document(cases, outcomes, signed, signed_outcomes, several, several_outcomes, survey, survey_counts,
             survey_complete):
    seeds = len(SEEDS)
    noisy = [n for n in NOISES if n != 0]
    noise_list = " and ".join(f"{n:g} nT" for n in noisy)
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
               f"Gaussian noise of {noise_list} (for a derivative, the same over one sample spacing: "
               f"{', '.join(f'{n / SAMPLING:g}' for n in noisy)} nT/m). The deck's spans grow with "
               "the depth (1, 2, 4 at 50 m; 2, 4, 8 at 100 m; 4, 8, 16 at 200 m) and its tolerance "
               "is a tenth of the depth.")
    out.append("")
    out.append("Each noise-free case runs three times: on the deck `magforward` writes (its values "
               "read back as the computed doubles) and on two copies whose every value is moved to "
               "the neighbouring double, one unit in the last place: up or down station by station "
               "after a fixed pseudo-random pattern in one copy, the other way in the other (a "
               "pattern that alternates would move all values of a window of even span alike). "
               "A figure that is "
               f"not the same in all three is shown as `{UNSTABLE}`: it depends on the rounding of "
               "the profile, not on the body, and is no result. Each noisy case runs once for each "
               f"of the {seeds} noise seeds {SEEDS[0]} to {SEEDS[-1]} (`magforward --seed`), and its "
               "row gives statistics over the seeds.")
    out.append("")
    out.append("A cluster finds the body when it lies within "
               f"{FOUND_POSITION:g} m (one station spacing) of the body's position and its median "
               f"depth within {100 * FOUND_DEPTH:g}% of the body's depth; the clusters are those of "
               f"`depthsection {' '.join(CLUSTER_OPTIONS)}` (reaches of 10% of the depth, at least 3 "
               "solutions within reach of a core), with no other filter. All lengths in metres.")
    out.append("")
    out += summary_section(cases, outcomes)
    out += noise_free_section(cases, outcomes)
    out += noisy_section(cases, outcomes)
    out += signed_section(signed, signed_outcomes)
    out += multi_section(several, several_outcomes)
    out += survey_section(survey, survey_counts, survey_complete)
    return "\n".join(out)


def summary_section(cases, outcomes):
    seeds = len(SEEDS)
    out = ["## What the table shows", ""]
    exact = exact_recoveries(cases, outcomes)
    for program in PROGRAMS:
        if exact[program]:
            bodies = "; ".join(name for name, _ in exact[program])
            largest = max(error for _, error in exact[program])
            out.append(f"- `{program}` recovers exactly, stably, in every noise-free case (all depths "
                       f"and inclinations): {bodies}. The largest error of their medians is "
                       f"{largest:.2f}% of the depth in position or depth.")
        else:
            out.append(f"- `{program}` recovers no body exactly.")
    checked = [(c, o, p) for c, o in zip(cases, outcomes) for p in PROGRAMS
               if dip_and_susc_recovered(c, o[0], p) is not None]
    recovered = sum(1 for c, o, p in checked if dip_and_susc_recovered(c, o[0], p))
    out.append("- Each window model is the vertical derivative of its body (plus a linear trend): "
               "`edgefit`'s of a contact, `dyke`'s of a thick dyke. On the vertical derivative the "
               "programs also report the body's dip and its susceptibility divided by 4 pi as "
               "`susc`, provided 2I' - dip lies between 0 and 90 degrees (the phase angle they "
               f"recover is folded into that range): {recovered} of the {len(checked)} noise-free "
               "cases where that holds.")
    out.append("- The thin sheet's derivatives are the dyke model with a half-width of zero, so "
               "`dyke` finds their position and depth exactly while its half-widths scatter.")
    free = [(c, o) for c, o in zip(cases, outcomes) if c.noise == 0]
    unstable = [(c, p) for c, o in free for p in PROGRAMS if not stable_depth_error(c, o, p)[1]]
    unstable_exact = sum(1 for c, p in unstable if p in c.exact_for)
    out.append(f"- Without noise, {len(unstable)} of the {len(free) * len(PROGRAMS)} (case, program) "
               f"pairs have an `{UNSTABLE}` median depth, {unstable_exact} of them where the "
               "program's model is exact: a change of one unit in the last place of the values "
               "makes solutions appear, vanish or move. They are left out of the ranges below.")
    totals, finding = finding_summary(cases, outcomes)
    for noise in [n for n in NOISES if n != 0]:
        parts = []
        for program in PROGRAMS:
            count, every, most, few, none = totals.get((program, noise), [0] * 5)
            if count:
                parts.append(f"`{program}` finds the body in all {seeds} seeds in {every} of its "
                             f"{count} exact cases, in at least half of the seeds in {every + most}, "
                             f"and in no seed in {none}")
        out.append(f"- With {noise:g} nT of noise (over one sample spacing for a derivative), where "
                   f"the program's model is exact: {'; '.join(parts)}. The table below gives this "
                   "for each body and input.")
    out.append("- " + cluster_summary(cases, outcomes))
    out.append("")
    out += finding
    out.append("")
    out.append("For every other body and input the window model does not describe the profile, "
               "and the depth is off by the amounts below: without noise the median depth error "
               "of each case in percent of the true depth, smallest and largest over the depths "
               "and inclinations (`unstable` ones left out); with noise the median over the seeds "
               "of that error, smallest and largest over the cases. With noise the exact cases "
               "scatter too, and the screening keeps far fewer solutions.")
    out.append("")
    out += depth_error_summary(cases, outcomes)
    out.append("")
    return out


def table(headings, rows):
    return ["| " + " | ".join(headings) + " |", "|" + "---|" * len(headings)] + \
           ["| " + " | ".join(cells) + " |" for cells in rows]


def noise_free_section(cases, outcomes):
    out = ["## Noise-free profiles", ""]
    out.append(f"Columns: the truth (`x`, `z`: position and depth of the sheet's top edge, the dyke's "
               "top centre, the contact's corner), then for each program the median position and "
               f"depth of its kept solutions within {NEAR:g} depths of the body, their spread (the "
               "interquartile range) and their count `n`; then for each program the cluster of its "
               "solutions nearest the body (its median position and depth) and `far`, its clusters "
               f"more than {NEAR:g} depths from the body.")
    headings = [h for _, group in COLUMN_GROUPS for h in group]
    for body, *_ in BODIES:
        out += ["", f"### {body}, noise-free", ""]
        out += table(headings, [shown_cells(c, o) for c, o in zip(cases, outcomes)
                                if c.body == body and c.noise == 0])
    out.append("")
    return out


def noisy_section(cases, outcomes):
    seeds = len(SEEDS)
    out = ["## Profiles with noise", ""]
    out.append(f"Columns for each program, over the {seeds} seeds: `found`, the seeds in which a "
               "cluster finds the body; `depth error`, the median over the seeds of the depth error "
               f"of the median of the solutions within {NEAR:g} depths of the body, in percent of "
               "the depth, and `quartiles`, the first and third quartile of that error over the "
               "seeds; `with solutions`, the seeds that have any solution that near, over which "
               "these are taken; `far`, the seeds with a cluster more than "
               f"{NEAR:g} depths from the body.")
    headings = [h for _, group in SEED_COLUMN_GROUPS for h in group]
    for body, *_ in BODIES:
        out += ["", f"### {body}, with noise", ""]
        out += table(headings, [seed_cells(c, o) for c, o in zip(cases, outcomes)
                                if c.body == body and c.noise != 0])
    out.append("")
    return out


def signed_columns(program):
    def columns(free, free_outcome, noisy, noisy_outcome):
        def cells(results):
            near = results[program]
            if not near:
                return ["-", "-", "-", "0"]
            return [fixed(statistics.median(v[k] for v in near)) for k in range(3)] + [str(len(near))]
        written, *moved = [cells(results) for results in free_outcome]
        shown = [cell if all(m[k] == cell for m in moved) else UNSTABLE for k, cell in enumerate(written)]
        errors = seed_errors(noisy, noisy_outcome, program)
        low, high = quartiles(errors) if errors else (None, None)
        return [f"{free.inclination:g}", f"{free.deck_str():g}", f"{free.effective_inclination():g}",
                f"{free.deck_dip():g}"] + shown + \
               [str(seeds_finding(noisy, noisy_outcome, program)),
                signed_percent(statistics.median(errors)) if errors else "-",
                f"{signed_percent(low)[:-1]} to {signed_percent(high)[:-1]}" if errors else "-"]
    return columns


def signed_headings(program):
    return ["inc", "str", "I'", "dip", f"{program} x", f"{program} z", f"{program} dip", "n",
            f"found, {SIGNED_NOISES[1]:g} nT", "depth error", "quartiles"]


def signed_pairs(cases, outcomes):
    """(noise-free case, its outcome, the noisy case of the same body, input and inclination, its
    outcome) for each noise-free case whose noisy sibling was run."""
    noisy = {(c.body, c.component, c.inclination): (c, o) for c, o in zip(cases, outcomes) if c.noise != 0}
    return [(c, o) + noisy[(c.body, c.component, c.inclination)] for c, o in zip(cases, outcomes)
            if c.noise == 0 and (c.body, c.component, c.inclination) in noisy]


def signed_section(cases, outcomes):
    seeds = len(SEEDS)
    out = ["## Both signs of the inclination, decks as magsurvey runs them", ""]
    out.append(f"The bodies and inputs for which a program's window model is exact, {SIGNED_DEPTH:g} m deep, "
               f"at inclinations {', '.join(f'{i:g}' for i in SIGNED_INCLINATIONS)}, noise-free (run "
               f"three times as above) and with {SIGNED_NOISES[1]:g} nT of noise (the {seeds} seeds). "
               "The deck runs as `magsurvey decks` runs it: towards magnetic north (`str` 0) where "
               "the inclination is positive, towards magnetic south (`str` 180) where it is "
               "negative, so that the programs see I' = |inc|. The body is the same on the ground: "
               "seen from the south, its dip (`dip`, from the direction of increasing position in "
               "the deck) is 180 less its own, and a contact's magnetic side lies towards smaller "
               "positions. A deck at a negative inclination holds the values of the deck at the "
               "positive one with its body mirrored. The `--check` of the test holds every "
               "noise-free row to 1% in position and depth, stably, and to the body's dip and "
               "k / 4 pi on the vertical derivative where 0 <= 2I' - dip <= 90; except `dyke` on "
               "`dx` where the dyke dips 120 in the deck: on the horizontal derivative `dyke` keeps a "
               "dyke more magnetic than its host only where it dips towards increasing position "
               "(see dyke(1)), and `magsurvey decks` warns of that.")
    out.append("")
    out.append("Columns: the program's median position, depth and dip of its kept solutions within "
               f"{NEAR:g} depths of the body and their count `n`, noise-free; with noise, the seeds in "
               "which a cluster finds the body, the median depth error over the seeds and its "
               "quartiles, as in the tables above.")
    pairs = signed_pairs(cases, outcomes)
    for body, _, exact, *_ in BODIES:
        for component in INPUTS:
            for program in exact.get(component, []):
                rows = [signed_columns(program)(*pair) for pair in pairs
                        if pair[0].body == body and pair[0].component == component]
                if rows:
                    out += ["", f"### {body} ({component}), {program}", ""]
                    out += table(signed_headings(program), rows)
    out.append("")
    return out


MULTI_HEADINGS = ["separation", "noise"] + \
                 [h for k in range(1, MULTI_COUNT + 1) for h in (f"body {k} found", f"body {k} z")] + \
                 ["all found", "far", "clusters"]


def multi_found(case, results):
    return [finds(results["clusters"][case.program], p, case.depth) for p in case.positions]


def multi_columns(case, outcome):
    cells = [f"{case.separation:g}", f"{case.noise:g}"]
    for position in case.positions:
        found = sum(1 for results in outcome if finds(results["clusters"][case.program], position, case.depth))
        depths = [near[1] for near in (nearest_cluster(r["clusters"][case.program], position) for r in outcome)
                  if near is not None and abs(near[0] - position) <= NEAR * case.depth]
        cells += [str(found), fixed(statistics.median(depths)) if depths else "-"]
    cells.append(str(sum(1 for results in outcome if all(multi_found(case, results)))))
    cells.append(str(sum(1 for results in outcome
                         if far_clusters(results["clusters"][case.program], case.positions, case.depth))))
    cells.append(f"{statistics.median(len(r['clusters'][case.program]) for r in outcome):g}")
    return cells


def multi_section(cases, outcomes):
    seeds = len(SEEDS)
    out = ["## Several bodies on one line, with noise", ""]
    out.append(f"{MULTI_COUNT} bodies of one kind on one line, all {MULTI_DEPTH:g} m deep, "
               f"{', '.join(f'{s:g}' for s in MULTI_SEPARATIONS)} depths apart (the first at position 0), "
               f"inclination {MULTI_INCLINATION:g}, with Gaussian noise of "
               f"{', '.join(f'{n:g}' for n in MULTI_NOISES)} nT (for a derivative, over one sample "
               f"spacing), each run for the {seeds} seeds, on the input where one program's window "
               "model is exact for the body; otherwise as above. The solutions of that program are "
               "clustered.")
    out.append("")
    out.append(f"Columns, over the {seeds} seeds: for each body `found`, the seeds in which a cluster "
               f"finds it, and `z`, the median depth of the cluster nearest it when one lies within "
               f"{NEAR:g} depths; `all found`: the seeds in which every body is found; `far`: the "
               f"seeds with a cluster more than {NEAR:g} depths from every body; `clusters`: the "
               "median count of the program's clusters.")
    out.append("")
    goals = "; ".join(f"{body} ({component}): every body found in every seed up to {noise:g} nT "
                      f"at {separation:g} depths apart or more"
                      for (body, component), (noise, separation) in MULTI_GOALS.items())
    out.append(f"The test holds these rows to: {goals}; and no far cluster in any seed up to "
               f"{NO_FAR_CLUSTERS_UP_TO:g} nT. The other rows are as they come: at 2 depths apart the "
               "bodies' anomalies overlap and no window sees one body alone, and with more noise the "
               "programs' own screening keeps too few solutions for a cluster at each body. `dyke`'s "
               "ten-point windows are the most sensitive to noise.")
    for body, component, program in MULTI_BODIES:
        out += ["", f"### {body} ({component}), clusters of {program}", ""]
        out += table(MULTI_HEADINGS, [multi_columns(c, o) for c, o in zip(cases, outcomes)
                                      if c.body == body and c.component == component])
    out.append("")
    return out


# The survey of several bodies of tools/noisy_survey.py, through magsurvey all with the sources,
# counted as tools/noisy_sources.py counts them: noise-free once per inclination, with noise once
# per inclination, noise and seed.
SURVEY_HEADING = "## Sources and features on a survey of several bodies"
SURVEY_INCLINATIONS = SIGNED_INCLINATIONS
SURVEY_NOISES = [0.0, 0.2, 0.5, 1.0]
SURVEY_SEEDS = SEEDS[:5]
SURVEY_INPUTS = "field,dz"
SURVEY_UPWARD = 60.0
SURVEY_NAMES = [body[0] for body in noisy_survey.BODIES]
SURVEY_KINDS = ["sheet", "dyke", "contact"]


class SurveyRun:
    def __init__(self, inclination, noise, seed):
        self.inclination = inclination
        self.noise = noise
        self.seed = seed if noise != 0 else None

    def name(self):
        return f"survey.i{self.inclination:g}.n{self.noise:g}" + (f".seed{self.seed}" if self.seed else "")


def survey_runs(only=None):
    """Every run of the survey, or with `only` = (inclination, seed) those at that inclination:
    noise-free and with each noise for that seed."""
    return [SurveyRun(inclination, noise, seed)
            for inclination in SURVEY_INCLINATIONS if only is None or inclination == only[0]
            for noise in SURVEY_NOISES
            for seed in ([None] if noise == 0 else SURVEY_SEEDS if only is None else [only[1]])]


def run_survey(run, tools, work):
    """noisy_sources.count of the run: right body-lines per body, strays, features per body,
    features without a body, sources."""
    folder = os.path.join(work, run.name())
    shutil.rmtree(folder, ignore_errors=True)  # magsurvey all would keep the reports of an earlier build
    os.makedirs(folder)
    data = noisy_survey.make_lines(tools["magforward"], run.inclination, folder, run.seed or 1, run.noise)
    out = os.path.join(folder, "survey")
    noisy_sources.run(tools["magsurvey"], tools["edgefit"], tools["dyke"], data, out, run.inclination,
                      SURVEY_INPUTS, SURVEY_UPWARD)
    return noisy_sources.count(out)


def cpu_groups(count):
    """The CPUs of this process shared out evenly into at most `count` groups; [None] where a
    thread's CPUs cannot be set."""
    if not hasattr(os, "sched_setaffinity"):
        return [None]
    cpus = sorted(os.sched_getaffinity(0))
    groups = max(1, min(count, len(cpus)))
    return [set(cpus[k::groups]) for k in range(groups)]


def run_surveys(runs, tools, work, jobs):
    """The counts of every run, several at once, each on CPUs of its own: magsurvey and the
    programs start a thread per CPU they may use, and on Linux the CPUs set for a thread are
    those of the processes it starts."""
    groups = queue.Queue()
    for group in cpu_groups(min(jobs, len(runs))):
        groups.put(group)

    def on_own_cpus(run):
        group = groups.get()
        try:
            if group is not None:
                os.sched_setaffinity(0, group)
            return run_survey(run, tools, work)
        finally:
            groups.put(group)

    with concurrent.futures.ThreadPoolExecutor(max_workers=groups.qsize()) as pool:
        return list(pool.map(on_own_cpus, runs))


def survey_run_cells(run, counted):
    right, stray, per_body, orphans, total = counted
    return [f"{run.inclination:g}", f"{run.noise:g}", str(run.seed) if run.seed else "-"] + \
           [str(len(right[name])) for name in SURVEY_NAMES] + \
           [str(sum(len(right[name]) for name in SURVEY_NAMES)), str(total), str(stray)] + \
           [noisy_sources.features_cell(per_body[name]) for name in SURVEY_NAMES] + [str(orphans)]


SURVEY_RUN_HEADINGS = ["inc", "noise", "seed"] + [f"{name} right" for name in SURVEY_NAMES] + \
                      [f"right of {len(SURVEY_NAMES) * noisy_survey.LINES}", "sources", "strays"] + \
                      [f"{name} features" for name in SURVEY_NAMES] + ["without body"]


def survey_summary_cells(inclination, noise, counts):
    """Over the runs of one inclination and noise: the share of body-lines right, in all and of
    each kind; strays per line; features per body, the share of bodies with a feature of their
    kind, the lines of the longest such feature and its strike error; features without a body per
    run."""
    lines = noisy_survey.LINES

    def share(names):
        right = sum(len(c[0][name]) for c in counts for name in names)
        return f"{100.0 * right / (lines * len(names) * len(counts)):.0f}%"

    longest = [max((f for f in c[2][name] if f[2] == noisy_sources.KINDS[name]), key=lambda f: (f[0], -f[1]),
                   default=None) for c in counts for name in SURVEY_NAMES]
    spans = [f[0] for f in longest if f]
    errors = [f[1] for f in longest if f]
    cells = [f"{inclination:g}", f"{noise:g}", str(len(counts)), share(SURVEY_NAMES)]
    cells += [share([name for name in SURVEY_NAMES if noisy_sources.KINDS[name] == kind]) for kind in SURVEY_KINDS]
    cells.append(f"{statistics.mean(c[1] for c in counts) / lines:.2f}")
    cells.append(f"{statistics.mean(len(c[2][name]) for c in counts for name in SURVEY_NAMES):.2f}")
    cells.append(f"{100.0 * len(spans) / len(longest):.0f}%")
    cells.append(f"{statistics.mean(spans):.1f} ({min(spans)})" if spans else "-")
    cells.append(f"{statistics.median(errors):.1f}\u00b0 ({max(errors):.1f}\u00b0)" if errors else "-")
    cells.append(f"{statistics.mean(c[3] for c in counts):.1f}")
    return cells


SURVEY_SUMMARY_HEADINGS = ["inc", "noise", "runs", "right"] + [f"{kind} right" for kind in SURVEY_KINDS] + \
                          ["strays per line", "features per body", "with a feature of its kind", "lines spanned",
                           "strike error", "without body"]


def weak_field_note():
    """Why the rows at low inclination fall off: the part of the field across the bodies' strike."""
    def across(inc):
        i, d = math.radians(inc), math.radians(noisy_survey.DECLINATION)
        return math.sin(i) ** 2 + math.cos(i) ** 2 * math.sin(d) ** 2
    shares = ", ".join(f"{across(inc):.2f} at {inc:g}" for inc in (80, 60, 30, 10))
    return ("At low inclination the field of these north-south bodies runs nearly along their strike: "
            "a two-dimensional body's anomaly scales with the field's part across the strike squared, "
            f"sin²I + cos²I sin²D with declination D = {noisy_survey.DECLINATION:g}, which is {shares}. "
            f"The same noise therefore weighs about {across(60) / across(30):.0f} times as much at 30 as at 60 "
            f"and {across(60) / across(10):.0f} times as much at 10, "
            "and the rows at 30 and 10 of either sign measure that loss of signal, not the method.")


def survey_section(runs, counts, complete):
    lines = noisy_survey.LINES
    bodies = len(SURVEY_NAMES)
    seeds = len(SURVEY_SEEDS)
    noisy = [n for n in SURVEY_NOISES if n != 0]
    out = [SURVEY_HEADING, ""]
    out.append(f"The survey of `tools/noisy_survey.py`: {lines} east-west lines "
               f"{noisy_survey.LINE_LENGTH / 1000:g} km long, {noisy_survey.LINE_SPACING:g} m apart, "
               f"stations every {noisy_survey.STEP:g} m (moved by up to 1 m along the line and 2 m across it), "
               f"in a field of {noisy_survey.TOTF:g} nT with declination {noisy_survey.DECLINATION:g}, over "
               f"{bodies} bodies striking north-south (positions from the lines' west end, `magforward` "
               "model lines; depths below the sensor):")
    out += ["", "```"] + [body[1] for body in noisy_survey.BODIES] + ["```", ""]
    out.append(f"At inclinations {', '.join(f'{i:g}' for i in SURVEY_INCLINATIONS)}, noise-free and with "
               f"Gaussian noise of {', '.join(f'{n:g}' for n in noisy)} nT, each noisy survey for the "
               f"{seeds} seeds {SURVEY_SEEDS[0]} to {SURVEY_SEEDS[-1]} (line k of seed s takes "
               f"`magforward --seed` {lines} (s - 1) + k + 1, and the stations' jitter a draw of its own; "
               "noise-free, the jitter of seed 1); run by `magsurvey all --windows "
               f"{noisy_survey.WINDOWS} --input {SURVEY_INPUTS} --upward {SURVEY_UPWARD:g} --cluster "
               "--sources` and counted as `tools/noisy_sources.py` counts them. A body-line is right "
               "when a source of the body's kind on that line lies within half the body's depth of "
               "its position and within 10% of its depth (the sheet's top edge, the dyke's top "
               "centre, the contact's corner). A source is a stray when it lies farther along its "
               "line than the larger of 300 m and two depths from every body. A feature belongs to "
               "the body nearest its middle within that reach, whatever its kind; its strike error "
               "is its angle from north-south.")
    out.append("")
    if complete:
        out.append(f"Columns, over the runs of each inclination and noise (`runs`: 1 noise-free, {seeds} "
                   f"with noise): `right`, the share of the {bodies * lines} body-lines a run that get "
                   "a right source, and of each kind's body-lines (the two sheets together); `strays "
                   "per line`; `features per body`, their mean count over the bodies (1 where each "
                   "body gives one); `with a feature of its kind`, the share of the bodies (over the runs) "
                   "with a feature of the body's kind; `lines spanned`, the lines of the longest "
                   f"such feature, mean (and fewest) over those bodies, of {lines}; `strike error`, "
                   "that feature's, median (and largest); `without body`, the features a run finds away from every body.")
        summary = [survey_summary_cells(inclination, noise,
                                        [c for r, c in zip(runs, counts)
                                         if r.inclination == inclination and r.noise == noise])
                   for inclination in SURVEY_INCLINATIONS for noise in SURVEY_NOISES]
        out += ["", "### Over the seeds", ""] + table(SURVEY_SUMMARY_HEADINGS, summary) + [""]
        out.append(weak_field_note())
        out.append("")
    else:
        out.append("Only some runs of the survey ran: no statistics over the seeds.")
        out.append("")
    out.append(f"Each run: the lines of each body that are right (of {lines}) and all of them, the "
               "sources and the strays of the survey, and each body's features, longest first: "
               "their count, then the lines, kind and strike error of each.")
    out += ["", "### Each run", "", "<details><summary>The runs one by one</summary>", ""]
    out += table(SURVEY_RUN_HEADINGS, [survey_run_cells(r, c) for r, c in zip(runs, counts)])
    out += ["", "</details>", ""]
    return out


# The checks.

def check_exact_rows(cases, outcomes):
    failures = []
    for case, outcome in zip(cases, outcomes):
        if case.noise != 0:
            continue
        for program in [p for p in case.exact_for if not case.drops(p)]:
            e = position_and_depth_errors(case, outcome[0], program)
            if e is None or abs(e[0]) > 1.0 or abs(e[1]) > 1.0:
                failures.append(f"{program} on {case.name()}: errors (position, depth) in % of depth: {e}")
            if not stable_depth_error(case, outcome, program)[1]:
                failures.append(f"{program} on {case.name()}: the depth moves with the last place of the values")
            if dip_and_susc_recovered(case, outcome[0], program) is False:
                failures.append(f"{program} on {case.name()}: the dip or susc differs from the body's")
    return failures


def check_multi_rows(cases, outcomes):
    failures = []
    for case, outcome in zip(cases, outcomes):
        goal = MULTI_GOALS.get((case.body, case.component))
        if goal and case.noise <= goal[0] and case.separation >= goal[1]:
            for seed, results in zip(SEEDS, outcome):
                missed = [k + 1 for k, found in enumerate(multi_found(case, results)) if not found]
                if missed:
                    failures.append(f"{case.program} on {case.name()}, seed {seed}: bodies {missed} "
                                    "without a cluster at them")
        if case.noise <= NO_FAR_CLUSTERS_UP_TO:
            for seed, results in zip(SEEDS, outcome):
                far = far_clusters(results["clusters"][case.program], case.positions, case.depth)
                if far:
                    failures.append(f"{case.program} on {case.name()}, seed {seed}: {far} clusters far from every body")
    return failures


# The comparison with the committed page.

NUMBER = re.compile(r"[-+]?\d+(?:\.\d+)?")


def same_line(a, b):
    """None when two lines are equal up to their numbers, which agree within the rounding of the
    last digits shown and counts within 10%; else what differs."""
    if NUMBER.sub("#", a) != NUMBER.sub("#", b):
        return f"differs:\n  {a}\n  {b}"
    for x, y in zip(NUMBER.findall(a), NUMBER.findall(b)):
        fx, fy = float(x), float(y)
        if abs(fx - fy) > max(0.2, 0.1 * abs(fx)):
            return f"{y} instead of {x}:\n  {a}\n  {b}"
    return None


def same_document(expected, actual):
    expected_lines, actual_lines = expected.splitlines(), actual.splitlines()
    if len(expected_lines) != len(actual_lines):
        return f"{len(actual_lines)} lines instead of {len(expected_lines)}"
    for number, (a, b) in enumerate(zip(expected_lines, actual_lines), start=1):
        difference = same_line(a, b)
        if difference:
            return f"line {number} {difference}"
    return None


# The cells that name a case in the tables of cases.
KEY_HEADINGS = {"input", "depth", "inc", "noise", "separation", "seed"}


def case_rows(text):
    """{(section, table, key cells): row} of the rows of the tables under a ### heading."""
    rows, section, heading, key = {}, None, None, None
    for line in text.splitlines():
        if line.startswith("## "):
            section, heading = line, None
        elif line.startswith("### "):
            heading, key = line, None
        elif heading and line.startswith("| "):
            cells = [c.strip() for c in line.strip("|").split("|")]
            if key is None:
                key = [k for k, h in enumerate(cells) if h in KEY_HEADINGS]
            else:
                rows[(section, heading, tuple(cells[k] for k in key))] = line
    return rows


def same_rows(expected, actual):
    """Whether every row of a case in `actual` is the row of that case in `expected`."""
    committed = case_rows(expected)
    for key, line in case_rows(actual).items():
        if key not in committed:
            return f"no row for {' '.join(key[2])} under {key[1]}"
        difference = same_line(committed[key], line)
        if difference:
            return f"row {' '.join(key[2])} under {key[1]} {difference}"
    return None


def without_section(text, heading):
    """`text` without the section under the `## ` heading given."""
    out, inside = [], False
    for line in text.splitlines():
        if line.startswith("## "):
            inside = line == heading
        if not inside:
            out.append(line)
    return "\n".join(out)


def compare(expected, actual, every, whole_survey):
    """None when `actual` agrees with the committed page `expected`: the whole page where every case
    and every survey run ran, else the rows of those that ran (and the page beside the survey whole
    where every case ran)."""
    if every != 1:
        return same_rows(expected, actual)
    if whole_survey:
        return same_document(expected, actual)
    return same_document(without_section(expected, SURVEY_HEADING), without_section(actual, SURVEY_HEADING)) \
        or same_rows(expected, actual)


def survey_run_option(text):
    """(inclination, seed) of --survey-run: one of the survey's inclinations and seeds."""
    try:
        inclination, seed = text.split(",")
        chosen = float(inclination), int(seed)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not INC,SEED")
    if chosen[0] not in SURVEY_INCLINATIONS or chosen[1] not in SURVEY_SEEDS:
        raise argparse.ArgumentTypeError(f"{text!r}: the survey runs at inclinations "
                                         f"{', '.join(f'{i:g}' for i in SURVEY_INCLINATIONS)} and seeds "
                                         f"{', '.join(str(s) for s in SURVEY_SEEDS)}")
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--magforward", required=True)
    parser.add_argument("--edgefit", required=True)
    parser.add_argument("--dyke", required=True)
    parser.add_argument("--depthsection", required=True)
    parser.add_argument("--magsurvey", required=True)
    parser.add_argument("--work", required=True, help="folder for the decks and reports")
    parser.add_argument("--out", required=True, help="the document to write")
    parser.add_argument("--check", action="store_true", help="assert the exact rows")
    parser.add_argument("--compare", help="assert the document equals this one")
    parser.add_argument("--every", type=int, default=1, metavar="K",
                        help="run every K-th case only and compare only their rows")
    parser.add_argument("--jobs", type=int, default=worker_count(), help="programs run at once")
    parser.add_argument("--survey-run", metavar="INC,SEED", type=survey_run_option,
                        help="run the survey only at this inclination, noise-free and with this seed, "
                             "and compare only those rows")
    args = parser.parse_args()
    tools = {"magforward": args.magforward, "edgefit": args.edgefit, "dyke": args.dyke,
             "depthsection": args.depthsection, "magsurvey": args.magsurvey}

    cases = all_cases()[::args.every]
    signed = signed_cases(args.every)
    several = multi_cases()[::args.every]
    outcomes = run_all(cases + signed + several, tools, args.work, args.jobs)
    outcomes, signed_outcomes, several_outcomes = \
        outcomes[:len(cases)], outcomes[len(cases):len(cases) + len(signed)], outcomes[len(cases) + len(signed):]
    survey = survey_runs(args.survey_run)
    survey_counts = run_surveys(survey, tools, args.work, args.jobs)
    text = document(cases, outcomes, signed, signed_outcomes, several, several_outcomes, survey, survey_counts,
                    args.survey_run is None)
    partial = args.out + ".part"
    with open(partial, "w") as out:
        out.write(text)
    os.replace(partial, args.out)

    status = 0
    if args.check:
        for failure in check_exact_rows(cases + signed, outcomes + signed_outcomes) + \
                check_multi_rows(several, several_outcomes):
            print(f"validation: not exact: {failure}", file=sys.stderr)
            status = 1
    if args.compare:
        with open(args.compare) as committed:
            expected = committed.read()
        difference = compare(expected, text, args.every, args.survey_run is None)
        if difference:
            print(f"validation: {args.compare} is out of date ({difference}); regenerate it with "
                  "`cmake --build build --target validation`", file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
