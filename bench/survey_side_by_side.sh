#!/usr/bin/env bash
# A whole survey through magsurvey, each step timed with the peak memory of its whole process
# tree (bench/tree_peak.py), and `magsurvey run` side by side with `xargs -P CPUS` running the
# same jobs (the commands of `magsurvey jobs --commands`): LINES lines of READINGS readings (by
# survey_lines.awk), ROUNDS rounds (run and xargs alternate which goes first), medians of each.
# The reports of run and xargs are compared byte for byte. A Markdown table comes out at the end.
#
# Usage: bench/survey_side_by_side.sh BUILD_FOLDER [LINES [READINGS [ROUNDS]]]   (200 5000 3)
# Environment: CPUS, the jobs at once of both (default: nproc).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: survey_side_by_side.sh BUILD_FOLDER [LINES [READINGS [ROUNDS]]]}" && pwd)
lines=${2:-200}
readings=${3:-5000}
rounds=${4:-3}
cpus=${CPUS:-$(nproc)}
for tool in python3 /usr/bin/time xargs awk; do
    command -v "$tool" >/dev/null || { echo "survey_side_by_side: needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/times"

magsurvey=$build/survey/magsurvey
edgefit=$build/edgefit/edgefit
dyke=$build/dyke/dyke
survey_options=(--totf 52000 --inc 62 --dec 3 --windows 200,400,800 --crs EPSG:32633 -q)
awk -v lines="$lines" -v n="$readings" -f "$here/survey_lines.awk" >"$work/survey.csv"
load=$(cut -d' ' -f1 /proc/loadavg)

# measure NAME COMMAND...: appends "SECONDS KIB" of one run to $work/NAME.
measure() {
    local name=$1
    shift
    python3 "$here/tree_peak.py" "$@" >>"$work/times/$name" || { echo "survey_side_by_side: $name failed" >&2; exit 1; }
}
clear_runs() { rm -f "$work"/out/*.rep "$work"/out/*.outcome; }
reports_sum() { (cd "$work/out" && cat -- *.rep | md5sum | cut -d' ' -f1); }
run_step() {
    clear_runs
    measure run "$magsurvey" run "$work/out" --jobs "$cpus" --edgefit "$edgefit" --dyke "$dyke" -q
    run_reports=$(reports_sum)
}
xargs_step() {
    clear_runs
    measure xargs sh -c "tr '\n' '\0' <'$work/jobs' | xargs -0 -n 1 -P $cpus sh -c"
    xargs_reports=$(reports_sum)
}

for round in $(seq "$rounds"); do
    rm -rf "$work/out" "$work/all"
    measure decks "$magsurvey" decks "$work/survey.csv" --out "$work/out" "${survey_options[@]}"
    "$magsurvey" jobs "$work/out" --all --commands --edgefit "$edgefit" --dyke "$dyke" >"$work/jobs"
    if [ $((round % 2)) = 1 ]; then run_step; xargs_step; else xargs_step; run_step; fi
    if [ "$run_reports" != "$xargs_reports" ]; then
        echo "survey_side_by_side: run and xargs wrote different reports" >&2
        exit 1
    fi
    measure collect "$magsurvey" collect "$work/out" -q
    measure all "$magsurvey" all "$work/survey.csv" --out "$work/all" "${survey_options[@]}"
    [ ! -t 2 ] || echo "round $round of $rounds done" >&2
done
solutions=$(($(wc -l <"$work/out/solutions.csv") - 1))

# median NAME COLUMN: the median of a column (1 seconds, 2 KiB) of a step's runs.
median() { sort -g -k"$2,$2" "$work/times/$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g -k1,1 "$work/times/$1" | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.2f-%.2f", low, high }'; }
cell() { printf '%.2f s (%s), %.0f MiB' "$(median "$1" 1)" "$(range "$1")" "$(echo "$(median "$1" 2) / 1024" | bc -l)"; }
seconds_of() { median "$1" 1; }
ratio=$(echo "$(seconds_of run) / $(seconds_of xargs)" | bc -l)
by_steps=$(echo "$(seconds_of decks) + $(seconds_of xargs) + $(seconds_of collect)" | bc -l)

echo
echo "$lines lines x $readings readings, $solutions solutions, $cpus jobs at once on $(nproc) CPUs," \
    "load average $load at the start; $rounds rounds, medians"
echo
echo "| step | magsurvey: time (range), peak memory | xargs -P $cpus |"
echo "|---|---|---|"
echo "| decks | $(cell decks) | |"
printf '| run | %s | %s (run / xargs %.2f) |\n' "$(cell run)" "$(cell xargs)" "$ratio"
echo "| collect (CSV, GeoPackage, pictures) | $(cell collect) | |"
printf '| all | %s | decks, xargs, collect: %.2f s |\n' "$(cell all)" "$by_steps"
