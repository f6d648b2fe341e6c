#!/usr/bin/env bash
# Times a whole survey through magsurvey: LINES lines of READINGS readings each (defaults 200 and
# 5000), made up as CSV line data by survey_lines.awk, then `magsurvey decks`, `run` and
# `collect`, each timed on its own so the split shows (collect with the CSV table alone, with the
# default GeoPackage, with it unindexed, with a FlatGeobuf file, with the pictures alone, and with
# everything), and last `all` on the finished folder (nothing to run again: the decks come out the
# same).
# Usage: bench/time_survey.sh BUILD_FOLDER [LINES [READINGS [STEPS]]]
# STEPS: "decks" for decks alone, "all" (default) for decks, run and collect.
set -euo pipefail
build=${1:?usage: time_survey.sh BUILD_FOLDER [LINES [READINGS [decks|all]]]}
lines=${2:-200}
readings=${3:-5000}
steps=${4:-all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v lines="$lines" -v n="$readings" -f "$(dirname "$0")/survey_lines.awk" >"$work/survey.csv"
echo "line data: $lines lines x $readings readings, $(du -h "$work/survey.csv" | cut -f1)"

magsurvey=$build/survey/magsurvey
seconds() { date +%s.%N; }
step() {
    local name=$1
    shift
    local start end
    start=$(seconds)
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null
    end=$(seconds)
    printf '%-22s %8.2f s  peak memory %8d KiB\n' "$name" "$(echo "$end - $start" | bc)" "$(cat "$work/rss")"
}
step decks "$magsurvey" decks "$work/survey.csv" --out "$work/out" --totf 52000 --inc 62 --dec 3 \
    --windows 200,400,800 --crs EPSG:32633 -q
[ "$steps" = decks ] && exit 0
step run "$magsurvey" run "$work/out" -q
step "collect (CSV only)" "$magsurvey" collect "$work/out" --no-gis --no-pictures -q
step "collect (CSV, GPKG)" "$magsurvey" collect "$work/out" --no-pictures -q
step "collect (no index)" "$magsurvey" collect "$work/out" --no-pictures --no-spatial-index -q
step "collect (CSV, FGB)" "$magsurvey" collect "$work/out" --no-pictures --gis-format fgb -q
step "collect (pictures)" "$magsurvey" collect "$work/out" --no-csv --no-gis -q
step "collect (all)" "$magsurvey" collect "$work/out" -q
step "all again (resumes)" "$magsurvey" all "$work/survey.csv" --out "$work/out" --totf 52000 --inc 62 --dec 3 \
    --windows 200,400,800 --crs EPSG:32633 -q
echo "solutions: $(($(wc -l < "$work/out/solutions.csv") - 1)), on $(nproc) CPUs"
