"""Runs the built depthsection program on the fixture deck and reports.

Checks the picture with a real XML parser: well-formed, the right number of symbols per kind
and span, every symbol, bar and profile point inside its panel, and both panels clipped. Then
checks that failures give one message and exit status 1 and leave no output file.

usage: end_to_end.py PROGRAM DATA_DIR WORK_DIR
"""

import collections
import os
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


def check_picture(path, expected_symbols, legend, note, depth_foot):
    try:
        document = xml.dom.minidom.parse(path)
    except Exception as error:  # any parse failure means the file is not well-formed XML
        failures.append(f"{path}: not well-formed XML: {error}")
        return
    root = document.documentElement
    check(root.tagName == "svg" and root.getAttribute("viewBox") == "0 0 1000 720", "svg root with viewBox")

    profile = box(by_id(document, "rect", "profile-frame"))
    section = box(by_id(document, "rect", "section-frame"))
    for clip, frame in (("profile-clip", profile), ("section-clip", section)):
        rects = by_id(document, "clipPath", clip).getElementsByTagName("rect")
        check(len(rects) == 1 and box(rects[0]) == frame, f"{clip} is the panel's frame")

    lines = document.getElementsByTagName("polyline")
    check(len(lines) == 1, "one profile line")
    profile_points = points(lines[0].getAttribute("points"))
    check(len(profile_points) == 16, f"16 profile points, found {len(profile_points)}")
    check(all(inside(profile, x, y) for x, y in profile_points), "profile points inside the profile panel")
    check(clipped_by(lines[0], "profile-clip"), "profile line clipped")

    counts = collections.Counter()
    for group in document.getElementsByTagName("g"):
        classes = group.getAttribute("class").split()
        if "solution" not in classes:
            continue
        kind = "edge" if "edge" in classes else "dyke"
        counts[(kind, group.getAttribute("data-span"))] += 1
        check(clipped_by(group, "section-clip"), "solution clipped by the section panel")
        check(len(group.getElementsByTagName("title")) == 1, "solution has a tooltip")
        if kind == "edge":
            polygon = group.getElementsByTagName("polygon")
            check(len(polygon) == 1, "edge symbol is one triangle")
            vertices = points(polygon[0].getAttribute("points"))
            cx = sum(v[0] for v in vertices) / len(vertices)
            cy = sum(v[1] for v in vertices) / len(vertices)
        else:
            circle = group.getElementsByTagName("circle")
            check(len(circle) == 1, "dyke symbol is one circle")
            cx, cy = float(circle[0].getAttribute("cx")), float(circle[0].getAttribute("cy"))
            for bar in group.getElementsByTagName("line"):
                for end in ("1", "2"):
                    check(inside(section, float(bar.getAttribute("x" + end)), float(bar.getAttribute("y" + end))),
                          "width bar inside the section panel")
                check(bar.getAttribute("y1") == bar.getAttribute("y2") == circle[0].getAttribute("cy"),
                      "width bar level with its dyke")
        check(inside(section, cx, cy, slack=1.0), f"{kind} symbol at {cx},{cy} inside the section panel")
    check(counts == collections.Counter(expected_symbols), f"symbols per kind and span: {dict(counts)}")

    texts = {t.getAttribute("id") or t.firstChild.data: t.firstChild.data
             for t in document.getElementsByTagName("text") if t.firstChild is not None}
    for label in legend:
        check(label in texts.values(), f"legend entry {label!r}")
    check(texts.get("omitted") == note, f"note about omitted solutions: {texts.get('omitted')!r}")
    title = document.getElementsByTagName("title")[0].firstChild.data
    for part in ("totf 56000 nT", "inc 65\u00b0", "str 30\u00b0", "tol 15 m"):
        check(part in title, f"title holds {part!r}: {title!r}")
    check(depth_foot in texts.values(), f"depth axis ends at {depth_foot}")


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    svg, csv = os.path.join(WORK, "section.svg"), os.path.join(WORK, "table.csv")

    result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--csv", csv, "--svg", svg, "--unit", "m")
    check(result.returncode == 0 and result.stderr == "", f"full run: {result.returncode} {result.stderr!r}")
    check(sorted(os.listdir(WORK)) == ["section.svg", "table.csv"], f"only the outputs: {os.listdir(WORK)}")
    with open(csv, "rb") as table:
        check(table.read().startswith(b"program,span,x0,depth,dip,halfwidth,susc\r\nedge,1,1234.568,"), "table")
    legend = ["span 1: 3 edge, 2 dyke", "span 3: 0 edge, 1 dyke", "span 2: 2 edge, 0 dyke"]
    check_picture(svg, {("edge", "1"): 2, ("edge", "2"): 2, ("dyke", "1"): 2}, legend,
                  "Not drawn: 1 solution outside the section; 1 solution with asterisks for position or depth.", "150")

    shallow = os.path.join(WORK, "shallow.svg")
    result = run(DECK, "--edge", EDGE, "--dyke", DYKE, "--svg", shallow, "--unit", "m", "--max-depth", "50")
    check(result.returncode == 0, f"--max-depth run: {result.stderr!r}")
    check_picture(shallow, {("edge", "1"): 1, ("dyke", "1"): 2}, legend,
                  "Not drawn: 4 solutions outside the section; 1 solution with asterisks for position or depth.", "50")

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

    result = run("--help")
    check(result.returncode == 0 and result.stdout.startswith("Usage: depthsection DECK"), "--help")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
