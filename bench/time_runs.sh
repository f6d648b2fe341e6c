#!/usr/bin/env bash
# Times whole runs of edgefit and dyke on a synthetic survey line: POINTS profile points
# (default a million) and ten spans. Usage: bench/time_runs.sh BUILD_FOLDER [POINTS]
set -euo pipefail
build=${1:?usage: time_runs.sh BUILD_FOLDER [POINTS]}
points=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A line of repeated edges and dykes over a regional trend, field values kept positive.
awk -v n="$points" 'BEGIN {
    print "52000. 62. 25."; print "10 15."; print "1 2 3 4 5 6 8 10 12 15";
    for (i = 0; i < n; i++) {
        x = 10.0 * i; c = x % 4000.0;
        v1 = c - 1500; v2 = c - 2800; z1 = 60; z2 = 90;
        t = 200 + 0.001 * (x % 40000);
        t += 6000 * ((0.8 * (v1 + 40) + z1) / ((v1 + 40)^2 + z1^2) - (0.8 * (v1 - 40) + z1) / ((v1 - 40)^2 + z1^2));
        t += 9000 * (v2 + 0.6 * z2) / (v2^2 + z2^2);
        printf "%.1f %.1f\n", x, t;
    }
}' >"$work/line.dek"
echo "deck: $points points, 10 spans, $(du -h "$work/line.dek" | cut -f1)"

for program in edgefit dyke; do
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$work/rss" "$build/$program/$program" "$work/line.dek" "$work/$program.rep" >/dev/null </dev/null
    end=$(date +%s.%N)
    printf '%-8s %6.2f s  peak memory %6d KiB  report %s\n' "$program" "$(echo "$end - $start" | bc)" \
        "$(cat "$work/rss")" "$(du -h "$work/$program.rep" | cut -f1)"
done
