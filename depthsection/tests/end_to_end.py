"""Runs the built depthsection program on the fixture deck and reports.

Checks the picture with a real XML parser: well-formed, the right number of symbols per kind
and span, every symbol, bar and profile point inside its panel, and both panels clipped. Then
checks that failures give one message and exit status 1 and leave no output file.

usage: end_to_end.py PROGRAM DATA_DIR WORK_DIR
"""

import collections
import math
import os
import re
import shutil
import subprocess
import sys
import xml.dom.minidom

PROGRAM, DATA, WORK = sys.argv[1:4]
DECK = os.path.join(DATA, "survey.dek")
EDGE = os.path.join(DATA, "survey.edgefit.rep")
DYKE = os.path.join(DATA, "survey.dyke.rep")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*arguments):
    return subprocess.run([PROGRAM, *arguments], capture_output=True, text=True, timeout=60)


def box(element):
    x, y = float(element.getAttribute("x")), float(element.getAttribute("y"))
    return (x, y, x + float(element.getAttribute("width")), y + float(element.getAttribute("height")))


def inside(bounds, x, y, slack=0.01):
    left, top, right, bottom = bounds
    return left - slack <= x <= right + slack and top - slack <= y <= bottom + slack


def points(text):
    return [tuple(float(v) for v in pair.split(",")) for pair in text.split()]


def by_id(document, tag, ident):
    found = [e for e in document.getElementsByTagName(tag) if e.getAttribute("id") == ident]
    check(len(found) == 1, f"one <{tag} id={ident}> expected, found {len(found)}")
    return found[0]


def clipped_by(element, clip):
    node = element
    while node is not None and node.nodeType == node.ELEMENT_NODE:
        if node.getAttribute("clip-path") == f"url(#{clip})":
            return True
        node = node.parentNode
    return False


def text_of(document, ident):
    found = [t for t in document.getElementsByTagName("text") if t.getAttribute("id") == ident]
    return found[0].firstChild.data if found and found[0].firstChild is not None else None


# The deck's effective inclination: inc 65, str 30.
EFFECTIVE_INCLINATION = math.degrees(math.atan(math.tan(math.radians(65)) / math.cos(math.radians(30))))


def drawn_dip(dx, dy, exaggeration):
    """The body's dip a mark drawn along (dx, dy) stands for, the depth stretched by the vertical
    exaggeration: 0 horizontal, less than 90 down towards increasing position."""
    return math.degrees(math.atan2(dy / exaggeration, dx)) % 180


def line_gap(a, b):
    return abs((a - b + 90) % 180 - 90)  # a tick has no head


def direction_check(dx, dy, dip, exaggeration, what, effective_inclination=None):
    """A mark drawn along the body's dip: a dyke's reported dip less 90; for an edge one of the two
    dips its report fits, r - 90 and 4I' - 90 - r (which one is the unit test's)."""
    if what.startswith("dyke"):
        candidates = [dip - 90]
    else:
        candidates = [dip - 90, 4 * (effective_inclination or EFFECTIVE_INCLINATION) - 90 - dip]
    drawn = drawn_dip(dx, dy, exaggeration)
    check(min(line_gap(drawn, c) for c in candidates) < 1, f"{what} drawn at {drawn:.1f} deg, not along a dip that "
                                                          f"{dip} fits at {exaggeration}:1 ({candidates})")
    return drawn


def tick_dips(ticks, exaggeration):
    return [drawn_dip(float(t.getAttribute("x2")) - float(t.getAttribute("x1")),
                      float(t.getAttribute("y2")) - float(t.getAttribute("y1")), exaggeration) for t in ticks]


def check_picture(path, expected_symbols, legend, note, depth_foot, exaggeration=None):
    try:
        document = xml.dom.minidom.parse(path)
    except Exception as error:  # any parse failure means the file is not well-formed XML
        failures.append(f"{path}: not well-formed XML: {error}")
        return
    root = document.documentElement
    check(root.tagName == "svg" and root.getAttribute("viewBox").startswith("0 0 1000 "), "svg root with viewBox")

    profile = box(by_id(document, "rect", "profile-frame"))
    section = box(by_id(document, "rect", "section-frame"))
    for clip, frame in (("profile-clip", profile), ("section-clip", section)):
        rects = by_id(document, "clipPath", clip).getElementsByTagName("rect")
        check(len(rects) == 1 and box(rects[0]) == frame, f"{clip} is the panel's frame")
    check(float(root.getAttribute("viewBox").split()[3]) > section[3] + 60, "key under the section")

    lines = document.getElementsByTagName("polyline")
    check(len(lines) == 1, "one profile line")
    profile_points = points(lines[0].getAttribute("points"))
    check(len(profile_points) == 16, f"16 profile points, found {len(profile_points)}")
    check(all(inside(profile, x, y) for x, y in profile_points), "profile points inside the profile panel")
    check(clipped_by(lines[0], "profile-clip"), "profile line clipped")

    counts = collections.Counter()
    for group in by_id(document, "g", "solutions").getElementsByTagName("g"):
        classes = group.getAttribute("class").split()
        if "solution" not in classes:
            continue
        kind = "edge" if "edge" in classes else "dyke"
        counts[(kind, group.getAttribute("data-span"))] += 1
        check(clipped_by(group, "section-clip"), "solution clipped by the section panel")
        titles = group.getElementsByTagName("title")
        check(len(titles) == 1, "solution has a tooltip")
        tip = titles[0].firstChild.data
        dip = re.search(r"dip (-?[0-9.]+),", tip)
        dip = float(dip.group(1)) if dip else None
        by_class = collections.defaultdict(list)
        for element in group.childNodes:
            if element.nodeType == element.ELEMENT_NODE and element.tagName != "title":
                by_class[element.getAttribute("class")].append(element)
        if kind == "edge":
            check(len(by_class["mark"]) == 1 and by_class["mark"][0].tagName == "polygon", "edge symbol is one triangle")
            vertices = points(by_class["mark"][0].getAttribute("points"))
            cx = sum(v[0] for v in vertices) / len(vertices)
            cy = sum(v[1] for v in vertices) / len(vertices)
            # One tick along a decided dip, a dashed pair along the two of an undecided one.
            ticks = (len(by_class["dip"]), len(by_class["dip undecided"]))
            check(ticks in ((1, 0), (0, 2)) if dip is not None else ticks == (0, 0),
                  f"edge dip tick when the dip is known: {tip}")
            if exaggeration:
                dips = tick_dips(by_class["dip"] + by_class["dip undecided"], exaggeration)
                for drawn in dips:
                    direction_check(math.cos(math.radians(drawn)), math.sin(math.radians(drawn)), dip, 1, "edge tick")
                check(len(dips) < 2 or line_gap(*dips) > 1, f"an undecided pair of two dips: {dips}")
        else:
            check(len(by_class["mark"]) == 1 and by_class["mark"][0].tagName == "circle", "dyke centre is one circle")
            circle = by_class["mark"][0]
            cx, cy = float(circle.getAttribute("cx")), float(circle.getAttribute("cy"))
            halfwidth = re.search(r"halfwidth ([0-9.]+),", tip)
            check(len(by_class["body"]) == (1 if halfwidth else 0), f"dyke body when the width is known: {tip}")
            for body in by_class["body"]:
                corners = points(body.getAttribute("points"))
                check(len(corners) == 4, "dyke body is a parallelogram")
                (lx, ly), (rx, ry), (bx, by), (ax, ay) = corners
                check(abs(ly - cy) < 0.02 and abs(ry - cy) < 0.02, "top of the dyke at its depth")
                check(abs((lx + rx) / 2 - cx) < 0.02, "dyke centred on its position")
                check(all(inside(section, x, y, slack=30) for x, y in corners), "dyke body by the section panel")
                if exaggeration:
                    direction_check(ax - lx, ay - ly, dip, exaggeration, "dyke side")
                    direction_check(bx - rx, by - ry, dip, exaggeration, "dyke side")
                    check(by >= ry and ay >= ly, "dyke sides run downward")
        check(inside(section, cx, cy, slack=1.0), f"{kind} symbol at {cx},{cy} inside the section panel")
    check(counts == collections.Counter(expected_symbols), f"symbols per kind and span: {dict(counts)}")

    texts = [t.firstChild.data for t in document.getElementsByTagName("text") if t.firstChild is not None]
    for label in legend:
        check(label in texts, f"legend entry {label!r}")
    check(text_of(document, "omitted") == note, f"note about omitted solutions: {text_of(document, 'omitted')!r}")
    title = document.getElementsByTagName("title")[0].firstChild.data
    check(title == text_of(document, "heading"), f"document title is the heading: {title!r}")
    parameters = text_of(document, "parameters") or ""
    for part in ("field intensity 56000 nT", "inclination 65\u00b0", "line azimuth 30\u00b0", "tolerance 15 m"):
        check(part in parameters, f"parameters hold {part!r}: {parameters!r}")
    check(depth_foot in texts, f"depth axis ends at {depth_foot}")
    stated = text_of(document, "exaggeration") or ""
    if exaggeration == 1:
        check(stated.startswith("true scale"), f"true scale stated: {stated!r}")
    elif exaggeration:
        check(stated == f"vertical exaggeration {exaggeration:g} : 1", f"exaggeration stated: {stated!r}")
    else:
        check(stated.startswith("vertical exaggeration "), f"exaggeration stated: {stated!r}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    svg, csv = os.path.join(WORK, "section.svg"), os.path.join(WORK, "table.csv")

    result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--csv", csv, "--svg", svg, "--unit", "m")
    check(result.returncode == 0 and result.stderr == "", f"full run: {result.returncode} {result.stderr!r}")
    check(sorted(os.listdir(WORK)) == ["section.svg", "table.csv"], f"only the outputs: {os.listdir(WORK)}")
    with open(csv, "rb") as table:
        check(table.read().startswith(b"program,span,x0,depth,dip,halfwidth,susc\r\nedge,1,1234.568,"), "table")
    legend = ["8 solutions: 5 edge, 3 dyke", "colour: window length (m)",
              "from the deck's even station spacing of 100 m", "symbol size: |susc|"]
    check_picture(svg, {("edge", "1"): 2, ("edge", "2"): 2, ("dyke", "1"): 2}, legend,
                  "Not drawn: 1 solution outside the section; 1 solution with asterisks for position or depth.", "150")

    for exaggeration in (1, 2):
        scaled = os.path.join(WORK, f"ve{exaggeration}.svg")
        result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--svg", scaled, "--unit", "m", "--ve", str(exaggeration))
        check(result.returncode == 0, f"--ve run: {result.stderr!r}")
        check_picture(scaled, {("edge", "1"): 2, ("edge", "2"): 2, ("dyke", "1"): 2}, legend,
                      "Not drawn: 1 solution outside the section; 1 solution with asterisks for position or depth.",
                      "0", exaggeration)
        os.remove(scaled)

    # Filtered and clustered: medians with their spread over faded members, dropped ones grey.
    clustered = os.path.join(WORK, "clustered.svg")
    for extra, dropped_drawn in (([], 0), (["--show-dropped"], 1)):
        result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--svg", clustered, "--unit", "m", "--min-depth", "21",
                     "--cluster", "--cluster-dx", "10", "--cluster-dz", "10", "--cluster-min", "2", "-q", *extra)
        check(result.returncode == 0 and result.stderr == "", f"clustered run: {result.stderr!r}")
        document = xml.dom.minidom.parse(clustered)
        groups = by_id(document, "g", "clusters").getElementsByTagName("g")
        check(sorted((g.getAttribute("class"), g.getAttribute("data-count")) for g in groups)
              == [("cluster dyke", "2"), ("cluster edge", "2")], "one edge and one dyke cluster of two")
        for group in groups:
            spread = [e for e in group.getElementsByTagName("line") if e.getAttribute("class") == "spread"]
            check(len(spread) == 2, "cluster has a cross of two strokes")
            check("median absolute deviation" in group.getElementsByTagName("title")[0].firstChild.data, "cluster tip")
        solutions = by_id(document, "g", "solutions").getElementsByTagName("g")
        faint = [g for g in solutions if "dropped" in g.getAttribute("class").split()]
        check(len(faint) == dropped_drawn, f"the solution at depth 20.125 drawn grey only when asked: {len(faint)}")
        check(len(solutions) == 5 + dropped_drawn, f"kept solutions drawn, all but the one off the line: {len(solutions)}")
        response = [e for e in document.getElementsByTagName("polyline") if e.getAttribute("class") == "response"]
        check(len(response) == 1 and len(points(response[0].getAttribute("points"))) == 16,
              "the clusters' response drawn at every profile point")
        check((text_of(document, "response-note") or "").startswith("response of 2 clusters (strengths and a linear"),
              f"response note: {text_of(document, 'response-note')!r}")
    os.remove(clustered)

    # The bodies of a model file, as outlines; a body without end is left open where it is cut.
    model = os.path.join(WORK, "truth.model")
    with open(model, "w") as f:
        f.write("sheet x0=800 top=20 width=10 dip=90 extent=inf susc=0.05\n"
                "contact x0=1200 top=40 dip=90 side=right susc=0.02\n")
    truth = os.path.join(WORK, "truth.svg")
    result = run(DECK, "--edge", EDGE, "--svg", truth, "--unit", "m", "--model", model, "--sensor-height", "10",
                 "--depth-range", "0,100")
    check(result.returncode == 0, f"--model run: {result.stderr!r}")
    document = xml.dom.minidom.parse(truth)
    section = box(by_id(document, "rect", "section-frame"))
    bodies = [g for g in document.getElementsByTagName("g") if g.getAttribute("class") == "true-body"]
    check(len(bodies) == 2, f"two true bodies: {len(bodies)}")
    if len(bodies) == 2:
        sheet_sides = [e for e in bodies[0].getElementsByTagName("line") if e.getAttribute("class") == "outline"]
        contact_sides = [e for e in bodies[1].getElementsByTagName("line") if e.getAttribute("class") == "outline"]
        check(len(sheet_sides) == 3 and len(contact_sides) == 2, "cut sides left open: sheet 3 drawn, contact 2")
        top = min(float(e.getAttribute(a)) for e in sheet_sides for a in ("y1", "y2"))
        expected = section[1] + (20 + 10) / 100 * (section[3] - section[1])
        check(abs(top - expected) < 0.02, f"sheet's top at its depth plus the sensor height: {top} vs {expected}")
    result = run(DECK, "--edge", EDGE, "--svg", truth, "--sensor-height", "10")
    check(result.returncode == 1 and "--sensor-height belongs to --model" in result.stderr, "--sensor-height alone")
    os.remove(truth)
    os.remove(model)

    # A line record names the line, its ends' bearings and the windows' lengths in metres.
    record = os.path.join(WORK, "t7.line")
    spans = "".join(f"span {program} {span} {length * span} {length * span}\n"
                    for program, length in (("edgefit", 500), ("dyke", 900)) for span in (1, 3, 2))
    with open(record, "w") as f:
        f.write("magsurvey line record 1\nline T7\nsegment 1\ncrs EPSG:32633\ninput field\n"
                "deck edgefit survey.dek\ndeck dyke survey.dek\norigin 500000 6000000\nline_direction 0 -1\n"
                "axis_direction 0 -1\nazimuth 180\nstr 30\nspacing 100\nresampled yes\ndistances 0 1500\n"
                "readings 16\ndropped 0\nmax_offset 0\n" + spans)
    named = os.path.join(WORK, "t7.svg")
    result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--line-record", record, "--svg", named, "--unit", "m")
    check(result.returncode == 0, f"--line-record run: {result.stderr!r}")
    document = xml.dom.minidom.parse(named)
    check(text_of(document, "heading") == "Depth section  \u00b7  line T7", f"heading {text_of(document, 'heading')!r}")
    ends = [t.firstChild.data for t in document.getElementsByTagName("text") if t.getAttribute("class") == "end-bearing"]
    check(ends == ["N", "S", "N", "S"], f"end bearings of a line run south: {ends}")
    tips = [t.firstChild.data for t in document.getElementsByTagName("title")[1:]]
    check(any(tip.startswith("dyke solution, span 1, window 900 m") for tip in tips), "dyke window from the record")
    with open(record) as f:
        wrong = f.read().replace("readings 16", "readings 15")
    with open(record, "w") as f:
        f.write(wrong)
    result = run(DECK, "--edge", EDGE, "--line-record", record, "--svg", named)
    check(result.returncode == 1 and "line record of line T7 does not match the deck" in result.stderr,
          f"record of another deck refused: {result.stderr!r}")
    os.remove(named)
    os.remove(record)

    # The vertical derivative of a contact dipping 150 at I' = 60 (magforward): edgefit reports 90,
    # which a contact dipping 90 gives as well. The dip is undecided, drawn as the dashed pair of
    # both, and the key says what the pair is.
    contact = os.path.join(WORK, "contact")
    os.makedirs(contact)
    values = [0.257557, 0.335399, 0.470706, 0.742468, 1.358811, 1.722903, 0.364092, -0.053307, -0.126125,
              -0.132704, -0.125027]
    with open(os.path.join(contact, "c.dek"), "w") as f:
        f.write("50000 60 0\n1 20\n1\n" + "".join(f"{100 * i} {v}\n" for i, v in enumerate(values)))
    with open(os.path.join(contact, "c.rep"), "w", newline="") as f:
        f.write("0   totf       inc      str     tol \r\n 50000.000    60.000      .000    20.000\r\n"
                " # of solutions     1 for span  1\r\n     500.000     100.000      90.000   -.199E-02\r\n")
    with open(os.path.join(contact, "c.line"), "w") as f:
        f.write("magsurvey line record 1\nline 1\nsegment 1\ninput dz\ndeck edgefit c.dek\ndeck dyke c.dek\n"
                "origin 0 0\nline_direction 0 1\naxis_direction 0 1\nazimuth 0\nstr 0\nspacing 100\nresampled no\n"
                "distances 0 1000\nreadings 11\ndropped 0\nmax_offset 0\nspan edgefit 1 500 500\nspan dyke 1 900 900\n")
    picture = os.path.join(contact, "c.svg")
    result = run(os.path.join(contact, "c.dek"), "--edge", os.path.join(contact, "c.rep"), "--line-record",
                 os.path.join(contact, "c.line"), "--svg", picture, "--ve", "1")
    check(result.returncode == 0, f"run on the contact's vertical derivative: {result.stderr!r}")
    if result.returncode == 0:
        document = xml.dom.minidom.parse(picture)
        ticks = collections.defaultdict(list)
        for line in by_id(document, "g", "solutions").getElementsByTagName("line"):
            ticks[line.getAttribute("class")].append(line)
        check(not ticks["dip"], "no decided dip tick for the contact")
        dips = sorted(round(d) for d in tick_dips(ticks["dip undecided"], 1))
        check(dips == [90, 150], f"the contact's dashed pair along 90 and 150: {dips}")
        texts = [t.firstChild.data for t in document.getElementsByTagName("text") if t.firstChild is not None]
        check("dashed pair: dip undecided between two" in texts, "key entry of the dashed pair")
    shutil.rmtree(contact)

    shallow = os.path.join(WORK, "shallow.svg")
    result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--svg", shallow, "--unit", "m", "--max-depth", "50")
    check(result.returncode == 0, f"--max-depth run: {result.stderr!r}")
    # --max-depth is also a limit of the filter: the deeper solutions are dropped, not drawn.
    shallow_legend = ["8 solutions: 5 edge, 3 dyke; 3 dropped by the filter (not drawn)"] + legend[1:]
    check_picture(shallow, {("edge", "1"): 1, ("dyke", "1"): 2}, shallow_legend,
                  "Not drawn: 1 solution outside the section; 1 solution with asterisks for position or depth; "
                  "3 solutions dropped by the filter.", "50")

    foreign = os.path.join(WORK, "foreign.rep")
    with open(foreign, "w") as f:
        f.write("<html>not a report</html>\n")
    refused = os.path.join(WORK, "refused.svg")
    for arguments, message in (
        ([DECK, "--edge", foreign, "--svg", refused],
         f"depthsection: {foreign}:1: not an edgefit or dyke report: line 1 is not the report heading "
         "\"0   totf       inc      str     tol \"\n"),
        ([os.path.join(WORK, "missing.dek"), "--dyke", DYKE, "--svg", refused],
         f"depthsection: {os.path.join(WORK, 'missing.dek')}: cannot read the deck: No such file or directory\n"),
    ):
        result = run(*arguments)
        check(result.returncode == 1, f"exit status 1, got {result.returncode}")
        check(result.stderr == message, f"message {result.stderr!r}")
        check(not os.path.exists(refused), "no output after a failure")
    check(sorted(os.listdir(WORK)) == ["foreign.rep", "section.svg", "shallow.svg", "table.csv"],
          f"no stray files: {os.listdir(WORK)}")

    # Solutions all at one depth, a round one: the depth axis reaches below them, so that their
    # marks (triangles, dyke bodies) are drawn whole, not cut by the foot of the section.
    level = os.path.join(WORK, "level")
    os.makedirs(level)
    head = "0   totf       inc      str     tol \r\n 56000.000    65.000    30.000    15.000\r\n"
    empty_spans = " # of solutions     0 for span  3\r\n\r\n # of solutions     0 for span  2\r\n\r\n"
    reports = {"edge": head + " # of solutions     2 for span  1\r\n"
                       "     700.000      40.000      80.000    .100E-01\r\n"
                       "     900.000      40.000     100.000    .200E-01\r\n" + empty_spans,
               "dyke": head + " # of solutions     1 for span  1\r\n"
                       "     800.000      40.000     120.000      25.000    .300E-01\r\n" + empty_spans}
    for kind, text in reports.items():
        with open(os.path.join(level, kind + ".rep"), "w", newline="") as f:
            f.write(text)
    picture = os.path.join(level, "level.svg")
    result = run(DECK, "--edge", os.path.join(level, "edge.rep"), "--dyke", os.path.join(level, "dyke.rep"),
                 "--svg", picture)
    check(result.returncode == 0, f"run with solutions at one depth: {result.stderr!r}")
    if result.returncode == 0:
        document = xml.dom.minidom.parse(picture)
        section = box(by_id(document, "rect", "section-frame"))
        drawn = [e for e in by_id(document, "g", "solutions").getElementsByTagName("polygon")
                 if e.getAttribute("class") in ("mark", "body")]
        check(len(drawn) == 3, f"two triangles and a dyke body: {len(drawn)}")
        for element in drawn:
            corners = points(element.getAttribute("points"))
            check(all(inside(section, x, y) for x, y in corners),
                  f"{element.getAttribute('class')} at one depth wholly inside the section: {corners} in {section}")
    shutil.rmtree(level)

    # The sources of the synthetic example's clusters: one dyke, drawn as the body it is read as,
    # and its response over the profile.
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "synthetic")
    drawn = os.path.join(WORK, "sources.svg")
    table = os.path.join(WORK, "sources.csv")
    inputs = [example + ".dek", "--edge", example + ".edgefit.rep", "--dyke", example + ".dyke.rep",
              "--line-record", example + ".line", "--unit", "m", "--max-depth", "300", "--within-window", "--cluster"]
    result = run(*inputs, "--svg", drawn, "--sources", table)
    check(result.returncode == 0, f"run with --sources: {result.stderr!r}")
    if result.returncode == 0:
        document = xml.dom.minidom.parse(drawn)
        section = box(by_id(document, "rect", "section-frame"))
        exaggeration = float(text_of(document, "exaggeration").split()[2])
        to_x = lambda v: section[0] + (v + 1000) / 2000 * (section[2] - section[0])
        to_y = lambda depth: section[1] + depth / 300 * (section[3] - section[1])
        sources = [g for g in document.getElementsByTagName("g") if g.getAttribute("class") == "source"]
        check([g.getAttribute("data-kind") for g in sources] == ["dyke"], f"one dyke source: {len(sources)}")
        check(clipped_by(by_id(document, "g", "sources"), "section-clip"), "sources clipped by the section")
        if len(sources) == 1:
            sides = [e for e in sources[0].getElementsByTagName("line") if e.getAttribute("class") == "outline"]
            check(len(sides) == 3 and all(e.getAttribute("stroke-dasharray") for e in sides),
                  f"the dyke's top and two sides drawn dashed, its cut foot left open: {len(sides)}")
            ends = [((float(e.getAttribute("x1")), float(e.getAttribute("y1"))),
                     (float(e.getAttribute("x2")), float(e.getAttribute("y2")))) for e in sides]
            tops = [(a, b) for a, b in ends if abs(a[1] - b[1]) < 1e-6]
            top_xs = sorted(p[0] for p in tops[0]) if len(tops) == 1 else []
            check(len(tops) == 1 and abs(tops[0][0][1] - to_y(100)) < 0.05 and
                  abs(top_xs[0] - to_x(-50)) < 0.05 and abs(top_xs[1] - to_x(50)) < 0.05,
                  f"the top 100 m deep from -50 to 50: {tops}")
            for a, b in ends:
                if (a, b) in tops:
                    continue
                upper, lower = sorted((a, b), key=lambda p: p[1])
                check(abs(lower[1] - section[3]) < 0.05, f"a side reaches the foot of the section: {lower}")
                check(abs(drawn_dip(lower[0] - upper[0], lower[1] - upper[1], exaggeration) - 60) < 0.5,
                      f"a side along the dip of 60: {upper} to {lower} at {exaggeration}:1")
        keys = [g.getAttribute("data-kind") for g in document.getElementsByTagName("g")
                if g.getAttribute("class") == "source-key"]
        check(keys == ["dyke"], f"a key entry for the dyke alone: {keys}")
        response = [e for e in document.getElementsByTagName("polyline") if e.getAttribute("class") == "source-response"]
        profile = [e for e in document.getElementsByTagName("polyline") if e.getAttribute("class") == "profile"]
        check(len(response) == 1 and clipped_by(response[0], "profile-clip"), "the sources' response in the profile panel")
        if len(response) == 1 and len(profile) == 1:
            fitted, measured = points(response[0].getAttribute("points")), points(profile[0].getAttribute("points"))
            check(len(fitted) == len(measured) and max(abs(p[1] - q[1]) for p, q in zip(fitted, measured)) < 1,
                  "the response at every point, on the measured profile of the body it was read from")
        note = text_of(document, "source-response-note") or ""
        check(note.startswith("response of 1 source: 100 %"), f"the response's key entry: {note!r}")
    result = run(*inputs, "--svg", drawn)
    check(result.returncode == 0 and xml.dom.minidom.parse(drawn).getElementsByTagName("polyline") and
          not [g for g in xml.dom.minidom.parse(drawn).getElementsByTagName("g") if g.getAttribute("id") == "sources"],
          "no sources drawn without --sources")
    os.remove(drawn)
    os.remove(table)

    result = run("--help")
    check(result.returncode == 0 and result.stdout.startswith("Usage: depthsection DECK"), "--help")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
