"""The survey pictures in a real browser: headless Chromium loads the survey page and two of its
sections, with no console errors and no broken links or images, and renders each to a PNG that
is not blank. The SVGs must parse as XML with the marks expected of each kind.

Then the same for the bundled survey as `magsurvey all` writes it, when its programs are given, and
for a large made-up survey: on every map, no two texts overlap as the browser lays them out, line
labels stay inside the frame, and the map is as wide as the page lets it be.

usage: browser_test.py SURVEY_FIXTURE DATA_DIR WORK_DIR [MAGSURVEY EDGEFIT DYKE SURVEY_LINES]
"""

import collections
import os
import re
import shutil
import subprocess
import sys
import urllib.parse
import xml.dom.minidom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

FIXTURE, DATA, WORK = sys.argv[1:4]
BUNDLED = sys.argv[4:8]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def classes(element):
    return element.getAttribute("class").split()


def marks(path):
    """Counts of the marks in an SVG by kind; parsing fails the test for anything not XML."""
    counts = collections.Counter()
    document = xml.dom.minidom.parse(path)
    for element in document.getElementsByTagName("*"):
        for kind in ("solution", "cluster", "track", "source", "line-link", "end-bearing", "body", "feature",
                     "feature-label", "source-response"):
            if kind in classes(element):
                counts[kind] += 1
        if "solution" in classes(element):
            counts["edge" if "edge" in classes(element) else "dyke"] += 1
    return counts


def local_file(url, base):
    """The file a link of the page names, or None when it leaves the survey folder."""
    parsed = urllib.parse.urlparse(url)
    if parsed.scheme != "file":
        return None
    path = os.path.realpath(urllib.request.url2pathname(parsed.path))
    return path if path.startswith(os.path.realpath(base) + os.sep) else None


MAP_LAYOUT = """(() => {
  const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
  const map = document.getElementById('survey-map');
  return {texts: Array.from(map.querySelectorAll('text')).map(t => [t.textContent, ...box(t)]),
          lineLabels: Array.from(map.querySelectorAll('text.line-label')).map(t => [t.textContent, ...box(t)]),
          frame: box(document.getElementById('map-frame')), page: document.body.clientWidth};
})()"""


def check_map_layout(tab, name):
    """The map's texts as rendered: no two overlap, line labels inside the frame. Returns the layout."""
    layout = tab.evaluate(MAP_LAYOUT)
    texts = layout["texts"]
    overlaps = [f"{a[0]!r} / {b[0]!r}" for i, a in enumerate(texts) for b in texts[i + 1:]
                if a[1] < b[3] and b[1] < a[3] and a[2] < b[4] and b[2] < a[4]]
    check(overlaps == [], f"{name}: texts of the map do not overlap: {overlaps[:10]} ({len(overlaps)} pairs)")
    left, top, right, bottom = layout["frame"]
    outside = [t[0] for t in layout["lineLabels"] if t[1] < left or t[2] < top or t[3] > right or t[4] > bottom]
    check(outside == [], f"{name}: line labels inside the map's frame: {outside[:10]}")
    return layout


def in_browser(browser, survey, sections, link_count, png_stem):
    """Loads the survey's page and `sections` in the browser, checks them, and renders PNGs."""
    index = os.path.join(survey, "index.html")
    tab = browser.open(1040, 800)
    inker = browser.open(200, 200)  # a blank page of its own reads the PNGs back
    problems = tab.load(chromium.file_url(index))
    check(problems == [], f"index.html loads cleanly: {problems}")
    links = tab.evaluate("Array.from(document.querySelectorAll('a')).map(a => a.href.baseVal ?? a.href)")
    images = tab.evaluate("Array.from(document.images).map(i => [i.src, i.complete && i.naturalWidth > 0])")
    check(len(links) == link_count, f"{link_count} links, on the map and in the table: {len(links)}")
    for link in links:
        target = local_file(urllib.parse.urljoin(chromium.file_url(index), link), survey)
        check(target is not None and os.path.isfile(target), f"link {link} names a file of the survey")
    check(all(ok for _, ok in images), f"every image loads: {images}")
    check_map_layout(tab, survey)
    shots = [(index, png_stem + "-index.png")]
    for name in sections:
        shots.append((os.path.join(survey, "sections", name), png_stem + "-" + name[:-4] + ".png"))
    for source, png in shots:
        if source != index:
            problems = tab.load(chromium.file_url(source))
            check(problems == [], f"{os.path.basename(source)} loads cleanly: {problems}")
        width, height = tab.screenshot(png)
        check(width >= 1000 and height >= 400, f"{png}: whole page of {width}x{height}")
        ink = inker.ink(png)
        check(0.02 < ink < 0.6, f"{os.path.basename(png)} is drawn, not blank: {ink:.3f} of its pixels inked")


def large_survey(browser):
    """500 lines and 21 ties: the map is wide, its labels apart, enough of them kept."""
    large = os.path.join(WORK, "large")
    os.makedirs(large)
    made = subprocess.run([FIXTURE, DATA, large, "500"], capture_output=True, text=True, timeout=60)
    check(made.returncode == 0, f"large survey pictures written: {made.stderr!r}")
    tab = browser.open(1040, 800)
    problems = tab.load(chromium.file_url(os.path.join(large, "index.html")))
    check(problems == [], f"large survey's index.html loads cleanly: {problems}")
    layout = check_map_layout(tab, "large survey")
    left, _, right, _ = layout["frame"]
    check(right - left > 0.6 * layout["page"], f"large survey: map {right - left:.0f} wide on a page {layout['page']} wide")
    names = {t[0] for t in layout["lineLabels"]}
    check({"1000", "5990", "T10", "T210"} <= names and len(names) > 60,
          f"large survey: outermost lines and ties labelled, and many more: {len(names)} labels")
    tab.screenshot(os.path.join(WORK, "large-index.png"))


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    survey = os.path.join(WORK, "survey")
    os.makedirs(survey)
    made = subprocess.run([FIXTURE, DATA, survey], capture_output=True, text=True, timeout=60)
    check(made.returncode == 0, f"survey pictures written: {made.stderr!r}")
    with open(os.path.join(survey, "index.html"), encoding="utf-8") as f:
        page = f.read()
    check("<script" not in page.lower(), "no scripts on the page")
    outside = [u for u in re.findall(r"(?:href|src)=\"([^\"]*)\"", page) if re.match(r"[a-z]+:", u)]
    check(outside == [], f"no addresses outside the survey folder: {outside}")

    map_marks = marks(os.path.join(survey, "map.svg"))
    check(map_marks["track"] == 3 and map_marks["line-link"] == 2, f"map: 3 lines, 2 with sections: {dict(map_marks)}")
    check(map_marks["source"] == 4, f"map: an edge and a dyke cluster on each of two lines: {dict(map_marks)}")
    sections = sorted(os.listdir(os.path.join(survey, "sections")))
    check(sections == ["T10.svg", "T20.svg"], f"a section for each line with reports: {sections}")
    for name in sections:
        section_marks = marks(os.path.join(survey, "sections", name))
        check(section_marks["edge"] == 4 and section_marks["dyke"] == 2 and section_marks["end-bearing"] == 4,
              f"{name}: 4 edge and 2 dyke marks drawn, both ends named twice: {dict(section_marks)}")
        check(section_marks["cluster"] == 3, f"{name}: two clusters and the key's sample: {dict(section_marks)}")

    with chromium.Chromium() as browser:
        in_browser(browser, survey, sections[:2], 4, os.path.join(WORK, "fixture"))
        if len(BUNDLED) == 4:
            magsurvey, edgefit, dyke, lines = BUNDLED
            bundled = os.path.join(WORK, "bundled")
            made = subprocess.run([magsurvey, "all", lines, "--out", bundled, "--totf", "52000", "--inc", "65",
                                   "--dec", "3", "--windows", "200,400,800", "--edgefit", edgefit, "--dyke", dyke,
                                   "--max-depth", "400", "--agree", "1", "--cluster", "--ve", "1", "--sources", "-q"],
                                  capture_output=True, text=True, timeout=120)
            check(made.returncode == 0, f"bundled survey: {made.stderr!r}")
            names = sorted(os.listdir(os.path.join(bundled, "sections")))
            check(len(names) == 13, f"a section for each of the 13 segments: {names}")
            for name in names:
                counts = marks(os.path.join(bundled, "sections", name))
                check(counts["solution"] > 0 and counts["end-bearing"] == 4, f"{name}: solutions and ends: {dict(counts)}")
                check(counts["source"] >= 1 and counts["source-response"] == 1,
                      f"{name}: its line's sources and their response: {dict(counts)}")
                with open(os.path.join(bundled, "sections", name), encoding="utf-8") as f:
                    check("true scale (vertical exaggeration 1 : 1)" in f.read(), f"{name} drawn at --ve 1")
            map_marks = marks(os.path.join(bundled, "map.svg"))
            check(map_marks["track"] == 13 and map_marks["line-link"] == 13 and map_marks["source"] > 13,
                  f"bundled map: 13 linked lines and their clusters: {dict(map_marks)}")
            check(map_marks["body"] == 24 and map_marks["feature"] == 2 and map_marks["feature-label"] == 2,
                  f"bundled map: two sources a line, two features labelled with their depths: {dict(map_marks)}")
            with open(os.path.join(bundled, "index.html"), encoding="utf-8") as f:
                table = f.read().split('id="parameter-table"')[-1]
            parameters = dict(re.findall(r"<tr><th>([^<]*)</th><td>([^<]*)</td></tr>", table))
            expected = {"totf": "52000 nT", "inc": "65\u00b0", "dec": "3\u00b0", "windows": "200, 400, 800 m",
                        "input": "field", "line data": lines, "--max-depth": "400", "--agree": "1",
                        "--agree-dx": "10%", "--cluster": "on", "--cluster-min": "6"}
            check(expected.items() <= parameters.items(), f"bundled page: the survey's parameters: {parameters}")
            in_browser(browser, bundled, names[:2], 26, os.path.join(WORK, "bundled"))
        large_survey(browser)

    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
