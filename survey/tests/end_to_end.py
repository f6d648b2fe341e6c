#!/usr/bin/env python3
"""magsurvey end to end on a survey of 30 lines made with magforward: decks, a run killed part
way and resumed, a line with a bad deck, collect to CSV and GeoPackage (and FlatGeobuf), the GIS
files read back with OGR and their points checked against the line records.

    end_to_end.py BUILD_DIR SOURCE_DIR WORK_DIR
"""
import csv
import re
import resource
import io
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

build, source, work = sys.argv[1:4]
magsurvey = os.path.join(build, "survey", "magsurvey")
magforward = os.path.join(build, "forward", "magforward")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def run(arguments, **kwargs):
    return subprocess.run([magsurvey, *arguments], capture_output=True, text=True, **kwargs)


def read_record(path):
    record = {"span": []}
    with open(path) as text:
        for line in text.read().splitlines()[1:]:
            key, _, value = line.partition(" ")
            if key == "span":
                record["span"].append(value.split())
            else:
                record[key] = value
    return record


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
data = "survey.csv"
subprocess.run([sys.executable, os.path.join(source, "tools", "make_survey_lines.py"), "--magforward", magforward,
                "--lines", "30", "--length", "3000", "--step", "10", data], check=True)

folder = "survey"
decks = run(["decks", data, "--out", folder, "--totf", "52000", "--inc", "65", "--dec", "3",
             "--windows", "200,400", "--crs", "EPSG:32633", "-q"])
check(decks.returncode == 0, "decks: " + decks.stderr)
check(decks.stdout.startswith("30 lines, 31 segments written"), "decks summary: " + decks.stdout)

# A deck that the programs refuse: its span record holds a letter.
bad = os.path.join(folder, "1050-1.edgefit.dek")
with open(bad) as text:
    lines = text.read().split("\n")
lines[2] = "x"
with open(bad, "w") as text:
    text.write("\n".join(lines))
bad_time = os.stat(bad).st_mtime

# A run killed part way, with everything it started: then resumed.
killed = subprocess.Popen([magsurvey, "run", folder, "--jobs", "2", "-q"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True)
deadline = time.time() + 30
while time.time() < deadline:
    if len([name for name in os.listdir(folder) if name.endswith(".rep")]) >= 6:
        break
    time.sleep(0.005)
os.killpg(killed.pid, signal.SIGKILL)
killed.wait()
done_before = len([name for name in os.listdir(folder) if name.endswith(".rep")])
check(0 < done_before < 62, "the killed run left %d reports" % done_before)

resumed = run(["run", folder, "--jobs", "4", "-q"])
check(resumed.returncode == 1, "a bad deck fails the run: %d" % resumed.returncode)
summary = resumed.stdout.strip()
check(summary.startswith("31 segments, 62 runs: ") and "already done" in summary and summary.endswith(" 1 failed"),
      "resumed summary: " + summary)
already = int(summary.split(" run now, ")[1].split(" already done")[0])
check(already >= done_before - 2, "resume kept %d of %d reports" % (already, done_before))
check("1050-1 edgefit: exit status 1" in resumed.stderr, "failure listed: " + resumed.stderr)
with open(os.path.join(folder, "1050-1.edgefit.outcome")) as text:
    outcome = text.read()
check("status 1\n" in outcome and "message " in outcome, "outcome of the bad deck: " + outcome)
check(not os.path.exists(os.path.join(folder, "1050-1.edgefit.rep")), "no report for the bad deck")
# The run's own temporary files are gone (a file being staged when the kill came may stay).
leftovers = [name for name in os.listdir(folder) if name.endswith((".part", ".out", ".err"))]
check(leftovers == [], "temporary files left: %s" % leftovers)

# A third run tries the failed deck alone again.
again = run(["run", folder, "-q"])
check(" 1 run now, 61 already done, 1 failed" in again.stdout, "third run: " + again.stdout)

# A cut report is run again.
cut = os.path.join(folder, "1100-1.dyke.rep")
with open(cut, "rb") as text:
    content = text.read()
with open(cut, "wb") as text:
    text.write(content[: len(content) // 2])
cut_run = run(["run", folder, "-q"])
check(" 2 run now, 60 already done" in cut_run.stdout, "cut report run again: " + cut_run.stdout)
with open(cut, "rb") as text:
    check(text.read() == content, "the report run again is the same")

# Stopped with SIGTERM, a run ends its programs and leaves no temporary file behind.
for name in os.listdir(folder):
    if name.endswith(".rep") and not name.startswith("1050-1."):
        os.unlink(os.path.join(folder, name))
stopped = subprocess.Popen([magsurvey, "run", folder, "--jobs", "2", "-q"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
deadline = time.time() + 30
while time.time() < deadline and len([name for name in os.listdir(folder) if name.endswith(".rep")]) < 4:
    time.sleep(0.005)
stopped.send_signal(signal.SIGTERM)
output, errors = stopped.communicate(timeout=30)
check(stopped.returncode == 1 and ", stopped before " in output,
      "stopped run: %d %s %s" % (stopped.returncode, output, errors))
leftovers = [name for name in os.listdir(folder) if name.endswith((".part", ".out", ".err"))]
check(leftovers == [], "temporary files left by the stopped run: %s" % leftovers)
finished = run(["run", folder, "-q"])
check(finished.returncode == 1 and finished.stdout.strip().endswith(" 1 failed"), "run after the stop: " + finished.stdout)

collected = run(["collect", folder])
check(collected.returncode == 0, "collect: " + collected.stderr)
check("1050-1.edgefit.rep: no report (the run failed" in collected.stderr, "missing report warned: " + collected.stderr)

with open(os.path.join(folder, "solutions.csv"), newline="") as text:
    table = list(csv.DictReader(text))
check(len(table) > 1000, "solutions: %d" % len(table))
header = open(os.path.join(folder, "solutions.csv"), newline="").readline()
check(header == "line,segment,program,input,span,window,x0,x,y,lon,lat,depth,ground_depth,dip,halfwidth,susc\r\n",
      "header: %r" % header)
check(not any(row["line"] == "1050" and row["program"] == "edge" for row in table), "bad deck's line left out")

# The default GeoPackage read back with OGR: the layer's CRS, and every point on its line's record.
info = subprocess.run(["ogrinfo", "-so", os.path.join(folder, "solutions.gpkg"), "solutions"],
                      capture_output=True, text=True)
check('ID["EPSG",32633]]' in info.stdout.replace("\n", "").replace(" ", "") and "Feature Count: %d" % len(table) in info.stdout,
      "ogrinfo: " + info.stdout[:400])
points = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/", os.path.join(folder, "solutions.gpkg"), "solutions",
                         "-lco", "GEOMETRY=AS_XY"], capture_output=True, text=True, check=True).stdout
records = {}
worst = 0.0
for row in csv.DictReader(io.StringIO(points)):
    key = row["line"] + "-" + row["segment"]
    if key not in records:
        records[key] = read_record(os.path.join(folder, key + ".line"))
    record = records[key]
    ox, oy = map(float, record["origin"].split())
    ux, uy = map(float, record["line_direction"].split())
    x0 = float(row["x0"])
    worst = max(worst, math.hypot(float(row["X"]) - (ox + ux * x0), float(row["Y"]) - (oy + uy * x0)))
    # The line was flown along y = 5760000 + 500 k with wiggles of under 6 m.
    k = (int(row["line"]) - 1000) // 10
    check(abs(float(row["Y"]) - (5760000 + 500 * k)) < 6.0, "point off its line: %s" % row)
check(worst < 0.001, "points off their record's line by %g m" % worst)

# Filtered and clustered: the kept solutions with their cluster, the clusters as a table and as a
# second layer of the GeoPackage (a format its file's name gives), and a summary of what each rule
# dropped.
filtered_csv, filtered_gpkg = os.path.join(folder, "filtered.csv"), os.path.join(folder, "filtered.gpkg")
clustered = run(["collect", folder, "--csv", filtered_csv, "--gis", filtered_gpkg, "--max-depth", "400",
                 "--agree", "1", "--cluster", "--cluster-min", "4"])
check(clustered.returncode == 0, "clustered collect: " + clustered.stderr)
check(re.search(r"\d+ solutions: \d+ kept; dropped \d+ by --max-depth, \d+ by --max-misfit, \d+ by --agree; \d+ clusters hold \d+",
                clustered.stdout) is not None, "summary: " + clustered.stdout)
with open(filtered_csv, newline="") as text:
    kept = list(csv.DictReader(text))
check(0 < len(kept) < len(table) and all(float(row["depth"]) <= 400 for row in kept), "kept: %d" % len(kept))
with open(os.path.join(folder, "clusters.csv"), newline="") as text:
    clusters = list(csv.DictReader(text))
check(len(clusters) > 10, "clusters: %d" % len(clusters))
members = {}
for row in kept:
    if row["cluster"]:
        members[row["cluster"]] = members.get(row["cluster"], 0) + 1
check(members == {row["cluster"]: int(row["count"]) for row in clusters}, "cluster counts match their members")
check(all(row["line"] == next(k["line"] for k in kept if k["cluster"] == row["cluster"]) for row in clusters),
      "clusters on their members' line")
layer = subprocess.run(["ogrinfo", "-so", filtered_gpkg, "clusters"], capture_output=True, text=True)
check("Feature Count: %d" % len(clusters) in layer.stdout, "clusters layer: " + layer.stdout[:400])
# A format of one layer per file gets the clusters as a file of their own beside it.
geojson_folder = os.path.join(os.path.dirname(folder), "geojson")
os.makedirs(geojson_folder, exist_ok=True)
clustered = run(["collect", folder, "--no-csv", "--no-pictures", "--format", "geojson", "--gis",
                 os.path.join(geojson_folder, "kept.geojson"), "--max-depth", "400", "--agree", "1", "--cluster",
                 "--cluster-min", "4"])
check(clustered.returncode == 0, "GeoJSON collect: " + clustered.stderr)
check(sorted(os.listdir(geojson_folder)) == ["clusters.geojson", "kept.geojson"], "GeoJSON files: %s" % os.listdir(geojson_folder))
layer = subprocess.run(["ogrinfo", "-so", "-al", os.path.join(geojson_folder, "clusters.geojson")], capture_output=True, text=True)
check("Feature Count: %d" % len(clusters) in layer.stdout, "clusters.geojson: " + layer.stdout[:400])

# Several inputs in one folder: each segment gets the decks and record of each input, named by
# it, run and collected together; the field's solutions are those of a folder of the field alone,
# and no cluster mixes inputs.
lines_of_few = "few.csv"
with open(data) as whole, open(lines_of_few, "w") as few:
    for row in whole:
        if row.startswith(("line", "LINE", "Line")) or row.split(",")[0] in ("1000", "1010"):
            few.write(row)
both_folder, field_folder = "both", "field"
for out, inputs in ((both_folder, "field,dz"), (field_folder, "field")):
    made = run(["all", lines_of_few, "--out", out, "--totf", "52000", "--inc", "65", "--dec", "3", "--windows",
                "200,400", "--crs", "EPSG:32633", "--input", inputs, "--cluster", "--no-gis", "-q"])
    check(made.returncode == 0, "all --input %s: %s" % (inputs, made.stderr))
both_names = sorted(os.listdir(both_folder))
check("1000-1.field.line" in both_names and "1000-1.dz.line" in both_names and "1000-1.line" not in both_names,
      "records of both inputs: %s" % both_names)
check("1000-1.dz.edgefit.rep" in both_names and "1000-1.field.dyke.rep" in both_names, "reports: %s" % both_names)
dz_record = read_record(os.path.join(both_folder, "1000-1.dz.line"))
check(dz_record["input"] == "dz" and dz_record["inputs"] == "field dz" and dz_record["resampled"] == "yes",
      "dz record: %s" % dz_record)
check(sorted(os.listdir(os.path.join(both_folder, "sections"))) ==
      ["1000~dz.svg", "1000~field.svg", "1010~dz.svg", "1010~field.svg"],
      "sections: %s" % os.listdir(os.path.join(both_folder, "sections")))
with open(os.path.join(both_folder, "solutions.csv"), newline="") as text:
    both_rows = list(csv.DictReader(text))
with open(os.path.join(field_folder, "solutions.csv"), newline="") as text:
    field_rows = list(csv.DictReader(text))
check({row["input"] for row in both_rows} == {"field", "dz"}, "inputs of the rows")
without_cluster = lambda rows: [{k: v for k, v in row.items() if k != "cluster"} for row in rows]
check(without_cluster(row for row in both_rows if row["input"] == "field") == without_cluster(field_rows),
      "the field's rows as from the field alone")
with open(os.path.join(both_folder, "clusters.csv"), newline="") as text:
    both_clusters = list(csv.DictReader(text))
inputs_of_cluster = {}
for row in both_rows:
    if row["cluster"]:
        inputs_of_cluster.setdefault(row["cluster"], set()).add(row["input"])
check(all(inputs_of_cluster[c["cluster"]] == {c["input"]} for c in both_clusters) and
      {c["input"] for c in both_clusters} == {"field", "dz"}, "clusters of one input each")
# The field alone again into the folder of both: the records of both inputs go with their files.
again = run(["decks", lines_of_few, "--out", both_folder, "--totf", "52000", "--inc", "65", "--dec", "3", "--windows",
             "200,400", "--crs", "EPSG:32633", "-q"])
left = [name for name in os.listdir(both_folder) if ".dz." in name or ".field." in name]
check(again.returncode == 0 and left == [] and os.path.exists(os.path.join(both_folder, "1000-1.line")),
      "one input after two: %s %s" % (left, again.stderr))
# Sources: the clusters read as bodies per line and linked into features across the lines, as
# tables, as layers of points and line strings, and on the survey page.
sources_gpkg = os.path.join(folder, "sources.gpkg")
found = run(["collect", folder, "--gis", sources_gpkg, "--max-depth", "400", "--agree", "1", "--cluster",
             "--cluster-min", "4", "--sources", "--feature-lines", "5"])
check(found.returncode == 0, "sources collect: " + found.stderr)
check(re.search(r"^\d+ sources, \d+ features? to survey/sources.csv and survey/features.csv$", found.stdout, re.M) is not None,
      "sources summary: " + found.stdout)
with open(os.path.join(folder, "sources.csv"), newline="") as text:
    sources = list(csv.DictReader(text))
with open(os.path.join(folder, "features.csv"), newline="") as text:
    features = list(csv.DictReader(text))
check(len(sources) >= 30 and {row["kind"] for row in sources} <= {"sheet", "contact", "dyke"}, "sources: %d" % len(sources))
check(len(features) >= 1 and all(int(f["lines"]) >= 5 for f in features), "features: %s" % features)
for f in features:
    members = [s for s in sources if s["feature"] == f["feature"]]
    check(len(members) == int(f["lines"]) and all(s["kind"] == f["kind"] for s in members), "feature %s members" % f["feature"])
for name, geometry, count in (("sources", "Point", len(sources)), ("features", "Line String", len(features))):
    layer = subprocess.run(["ogrinfo", "-so", sources_gpkg, name], capture_output=True, text=True)
    check("Feature Count: %d" % count in layer.stdout and "Geometry: " + geometry in layer.stdout,
          "%s layer: %s" % (name, layer.stdout[:400]))
with open(os.path.join(folder, "index.html")) as page:
    html = page.read()
check('id="source-table"' in html and 'id="feature-table"' in html, "the page lists the sources and features")
for arguments, message in ((["--sources"], "--sources needs --cluster"),
                           (["--cluster", "--feature-bend", "20"], "--feature-bend needs --sources"),
                           (["--cluster", "--sources", "--feature-lines", "1"],
                            "--feature-lines needs a whole number of 2 or more, not \"1\"")):
    refused = run(["collect", folder, *arguments])
    check(refused.returncode == 1 and refused.stderr.startswith("magsurvey: collect: " + message),
          "%s: %s" % (arguments, refused.stderr))

# The spatial index: the default GeoPackage has its R-tree and a FlatGeobuf file its packed R-tree;
# --no-spatial-index leaves them out (the points read back the same) and is refused for a format
# that has none.
def flatgeobuf_index_node_size(path):
    """The index_node_size of a FlatGeobuf file's header (0: no index), read as its schema lays out
    the header table: after the magic bytes and the header's length, a flatbuffer whose root
    table's field 9 is index_node_size (an unsigned short, 16 where the field is left out)."""
    data = open(path, "rb").read(1 << 16)
    check(data[:3] == b"fgb", "%s is a FlatGeobuf file" % path)
    header = 12
    table = header + struct.unpack_from("<I", data, header)[0]
    vtable = table - struct.unpack_from("<i", data, table)[0]
    vtable_size = struct.unpack_from("<H", data, vtable)[0]
    field = 4 + 2 * 9
    offset = struct.unpack_from("<H", data, vtable + field)[0] if field < vtable_size else 0
    return struct.unpack_from("<H", data, table + offset)[0] if offset else 16


def rtree_tables(path):
    listed = subprocess.run(["ogrinfo", "-ro", path, "-sql", "SELECT name FROM sqlite_master WHERE name LIKE 'rtree_%'"],
                            capture_output=True, text=True)
    return listed.stdout.count("name (String) = rtree_")


def features(path):
    listed = subprocess.run(["ogrinfo", "-ro", "-al", "-q", path], capture_output=True, text=True).stdout
    return listed[listed.find("OGRFeature"):]


fgb, unindexed_fgb = os.path.join(folder, "indexed.fgb"), os.path.join(folder, "unindexed.fgb")
for path, index in ((fgb, []), (unindexed_fgb, ["--no-spatial-index"])):
    made = run(["collect", folder, "--no-csv", "--no-pictures", "--gis", path, *index, "-q"])
    check(made.returncode == 0, "collect --gis %s %s: %s" % (path, " ".join(index), made.stderr))
check(flatgeobuf_index_node_size(fgb) > 0 and flatgeobuf_index_node_size(unindexed_fgb) == 0,
      "FlatGeobuf index nodes: %d with the index, %d without" % (flatgeobuf_index_node_size(fgb),
                                                              flatgeobuf_index_node_size(unindexed_fgb)))
check(sorted(features(unindexed_fgb).splitlines()) == sorted(features(fgb).splitlines()) and "OGRFeature" in features(fgb),
      "the FlatGeobuf points without the index")
gpkg, unindexed = os.path.join(folder, "indexed.gpkg"), os.path.join(folder, "unindexed.gpkg")
for path, index in ((gpkg, []), (unindexed, ["--no-spatial-index"])):
    made = run(["collect", folder, "--no-csv", "--no-pictures", "--gis-format", "gpkg", "--gis", path, *index, "-q"])
    check(made.returncode == 0, "collect --gis-format gpkg %s: %s" % (" ".join(index), made.stderr))
default_gpkg = os.path.join(folder, "solutions.gpkg")
registered = subprocess.run(["ogrinfo", "-ro", default_gpkg, "-sql", "SELECT table_name FROM gpkg_extensions WHERE "
                             "extension_name = 'gpkg_rtree_index'"], capture_output=True, text=True).stdout
check(rtree_tables(default_gpkg) > 0 and "table_name (String) = solutions" in registered,
      "the default GeoPackage's R-tree: %d of its names, %s" % (rtree_tables(default_gpkg), registered))
check(rtree_tables(gpkg) > 0 and rtree_tables(unindexed) == 0,
      "R-trees: %d with the index, %d without" % (rtree_tables(gpkg), rtree_tables(unindexed)))
check(features(unindexed) == features(gpkg) and "OGRFeature" in features(gpkg), "the points without the index")
refused = run(["collect", folder, "--format", "geojson", "--no-spatial-index", "-q"])
check(refused.returncode == 1 and "--no-spatial-index" in refused.stderr and "GeoJSON" in refused.stderr,
      "--no-spatial-index with GeoJSON: " + refused.stderr)
refused = run(["all", data, "--out", "never", "--totf", "52000", "--inc", "65", "--dec", "3", "--windows", "200",
               "--gis-format", "geojson", "--no-spatial-index", "-q"])
check(refused.returncode == 1 and not os.path.exists("never"), "all refuses before the decks: " + refused.stderr)

# An output that cannot be written is named, and nothing is replaced.
gpkg_before = open(os.path.join(folder, "solutions.gpkg"), "rb").read()
unwritable = run(["collect", folder, "--csv", "no/such/folder/solutions.csv"])
check(unwritable.returncode == 1 and "no/such/folder/solutions.csv" in unwritable.stderr, "unwritable: " + unwritable.stderr)
check(open(os.path.join(folder, "solutions.gpkg"), "rb").read() == gpkg_before, "GeoPackage untouched")

# A report that does not match its deck is an error naming both, and writes nothing.
before = open(os.path.join(folder, "solutions.csv"), "rb").read()
with open(os.path.join(folder, "1000-1.dyke.rep"), "rb") as text:
    report = text.read()
with open(os.path.join(folder, "1000-1.dyke.rep"), "wb") as text:
    text.write(report.replace(b"    65.000", b"    66.000", 1))
refused = run(["collect", folder])
check(refused.returncode == 1 and "1000-1.dyke.rep:2:" in refused.stderr and "1000-1.dyke.dek" in refused.stderr,
      "mismatch refused: " + refused.stderr)
check(open(os.path.join(folder, "solutions.csv"), "rb").read() == before, "table untouched after a refused collect")

# Field values of exactly 0 turn dyke's windows that hold them to the operator: counted per span.
rows = ["line,x,y,field"]
for i in range(60):
    value = "0" if i in (20, 41) else repr(52000 + 100 / (1 + ((i * 10 - 300) / 50) ** 2))
    rows.append("1,%d,0,%s" % (i * 10, value))
with open("zeros.csv", "w") as text:
    text.write("\n".join(rows) + "\n")
zeros = run(["all", "zeros.csv", "--out", "zeros", "--totf", "52000", "--inc", "65", "--dec", "0", "--windows", "50,100",
             "--no-gis", "--no-pictures", "-q"])
check(zeros.returncode == 0, "survey with zeros: " + zeros.stderr)
with open(os.path.join("zeros", "1-1.dyke.outcome")) as text:
    outcome = text.read()
# Span 1: the windows starting 11..20 and 32..41 hold a zero; span 2: 2..20 and 23..41 in steps.
check("pauses 40\nspan_pauses 1 20\nspan_pauses 2 20\n" in outcome, "pauses of dyke: " + outcome)
with open(os.path.join("zeros", "1-1.edgefit.outcome")) as text:
    check("pauses 0\n" in text.read(), "edgefit does not pause")

# `all` again resumes: decks and records that come out the same are left untouched, so no line is
# run again; a changed setting rewrites the decks and runs both programs again.
zeros_files = sorted(name for name in os.listdir("zeros") if name.endswith((".dek", ".line", ".rep")))
zeros_times = {name: os.stat(os.path.join("zeros", name)).st_mtime_ns for name in zeros_files}
again = run(["all", "zeros.csv", "--out", "zeros", "--totf", "52000", "--inc", "65", "--dec", "0", "--windows", "50,100",
             "--no-gis", "--no-pictures", "-q"])
check(again.returncode == 0 and " 0 run now, 2 already done" in again.stdout, "second all: " + again.stdout + again.stderr)
check({name: os.stat(os.path.join("zeros", name)).st_mtime_ns for name in zeros_files} == zeros_times,
      "second all left the files untouched")
changed = run(["all", "zeros.csv", "--out", "zeros", "--totf", "52000", "--inc", "66", "--dec", "0", "--windows", "50,100",
               "--no-gis", "--no-pictures", "-q"])
check(changed.returncode == 0 and " 2 run now, 0 already done" in changed.stdout, "changed setting: " + changed.stdout)
check(all(os.stat(os.path.join("zeros", name)).st_mtime_ns > zeros_times[name] for name in zeros_files if name.endswith(".dek")),
      "the changed decks were written")

# A report older than its deck was made from an earlier deck: when its run fails (or was never
# made), collect leaves it out with a warning rather than take it for the new deck's.
stale = run(["all", "zeros.csv", "--out", "zeros", "--totf", "52000", "--inc", "66", "--dec", "0", "--windows", "50,100",
             "--input", "dx", "--dyke", "/bin/false", "--no-gis", "--no-pictures"])
check(stale.returncode == 1 and "1-1.dyke.rep: older than its deck" in stale.stderr, "stale report: " + stale.stderr)
with open(os.path.join("zeros", "solutions.csv"), newline="") as text:
    programs = {row["program"] for row in csv.DictReader(text)}
check(programs == {"edge"}, "programs in the table after a failed run: %s" % programs)

# `all` stopped during its runs stops there: it does not go on to collect what the stopped runs
# left, which would replace the survey's table with a partial one.
waiting = os.path.join(work, "waiting-edgefit")
with open(waiting, "w") as text:
    text.write("#!/bin/sh\nexec sleep 30\n")
os.chmod(waiting, 0o755)
stopped_all = subprocess.Popen([magsurvey, "all", "zeros.csv", "--out", "stopped-all", "--totf", "52000", "--inc", "65",
                                "--dec", "0", "--windows", "50,100", "--edgefit", waiting, "--jobs", "2", "--no-gis",
                                "--no-pictures", "-q"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
deadline = time.time() + 30
while time.time() < deadline and not os.path.exists(os.path.join("stopped-all", "1-1.dyke.outcome")):
    time.sleep(0.005)
stopped_all.send_signal(signal.SIGINT)
output, errors = stopped_all.communicate(timeout=30)
check(stopped_all.returncode == 1 and ", stopped before " in output,
      "stopped all: %d %s %s" % (stopped_all.returncode, output, errors))
check(not os.path.exists(os.path.join("stopped-all", "solutions.csv")), "a stopped all collected what it had")

# A solution without a position (x0 of asterisks) has no point: a FlatGeobuf file, which holds
# no feature without one, leaves it out, and collect says so.
unplaced = "zeros-unplaced"
shutil.copytree("zeros", unplaced)
report = os.path.join(unplaced, "1-1.edgefit.rep")
with open(report, newline="") as text:
    report_lines = text.read().split("\r\n")
row = next(i for i, line in enumerate(report_lines) if i > 2 and line.strip() and not line.lstrip().startswith("#"))
report_lines[row] = "*" * 12 + report_lines[row][12:]
with open(report, "w", newline="") as text:
    text.write("\r\n".join(report_lines))
flat = run(["collect", unplaced, "--format", "fgb", "--no-pictures"])
check(flat.returncode == 0 and "1 solution without a position (no x0) left out" in flat.stderr, "fgb warning: " + flat.stderr)
with open(os.path.join(unplaced, "solutions.csv"), newline="") as text:
    csv_rows = list(csv.DictReader(text))
check(any(row["x0"] == "" for row in csv_rows), "the CSV holds the solution without x0")
info = subprocess.run(["ogrinfo", "-so", "-al", os.path.join(unplaced, "solutions.fgb")], capture_output=True, text=True)
check("Feature Count: %d" % (len(csv_rows) - 1) in info.stdout, "fgb features: " + info.stdout)

# The survey has no CRS; a GeoJSON file without one is taken for WGS 84 degrees: collect warns.
plain = run(["collect", unplaced, "--format", "geojson", "--no-pictures", "--no-csv"])
check(plain.returncode == 0 and "a GeoJSON file without one is read as longitude and latitude" in plain.stderr,
      "GeoJSON without a CRS: " + plain.stderr)

# Two outputs naming one file, by different spellings, are refused before anything is written:
# otherwise the one committed last replaces the other.
table_path = os.path.join(unplaced, "solutions.csv")
with open(table_path, "rb") as text:
    table_before = text.read()
for outputs in (["--cluster", "--cluster-csv", "./" + table_path], ["--gis", table_path, "--format", "geojson"]):
    clash = run(["collect", unplaced, "--no-pictures", "--csv", table_path, *outputs])
    check(clash.returncode == 1 and "another output names the same file" in clash.stderr,
          "outputs naming one file: %s %s" % (outputs, clash.stderr))
with open(table_path, "rb") as text:
    check(text.read() == table_before, "a refused collect left the table as it was")

# On a full disk (here a file-size limit) each run fails once, however many of its files it
# could not write: the summary counts runs, not messages.
full = "zeros-full"
shutil.copytree("zeros", full)
for name in os.listdir(full):
    if name.endswith((".rep", ".outcome")):
        os.unlink(os.path.join(full, name))


def small_file_limit():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))


limited = run(["run", full, "-q"], preexec_fn=small_file_limit)
check(limited.returncode == 1 and limited.stdout.strip().endswith(": 2 run now, 0 already done, 2 failed"),
      "run on a full disk: " + limited.stdout + limited.stderr)

if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
print("all checks passed")
