#!/usr/bin/env bash
# Long fuzzing of every target: builds them with clang (in BUILD_FOLDER, default build-fuzz/),
# then runs each one as JOBS parallel jobs that share a corpus, and sums up the executions and
# findings. Default counts: 10^7 executions of the deck and line-data readers, 10^6 of each other
# target.
# Usage: fuzz/run_long.sh [--jobs N] [--reader-runs N] [--runs N] [--build BUILD_FOLDER] [TARGET...]
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
jobs=4
reader_runs=10000000
runs=1000000
build=$source_dir/build-fuzz
while [ $# -gt 0 ]; do
    case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --reader-runs) reader_runs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) break ;;
    esac
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(deck_reader edgefit_run dyke_run depthsection_run report_picture line_readers magforward_model)

if [ ! -x "$build/fuzz/fuzz_deck_reader" ] || [ "${REBUILD:-1}" = 1 ]; then
    cmake -S "$source_dir" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFUZZING=ON -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" --target fuzz_targets --parallel "$jobs" >/dev/null
fi

work=$build/long-run
mkdir -p "$work"
status=0
for target in "${targets[@]}"; do
    total=$runs
    [ "$target" = deck_reader ] || [ "$target" = line_readers ] && total=$reader_runs
    per_job=$(( (total + jobs - 1) / jobs ))
    logs=$work/$target/logs
    rm -rf "$logs"
    mkdir -p "$logs"
    started=$(date +%s)
    (cd "$logs" && "$source_dir/fuzz/run.sh" "$build/fuzz/fuzz_$target" "$target" "$source_dir" "$work" \
        -jobs="$jobs" -workers="$jobs" -runs="$per_job" >"$logs/driver.log" 2>&1) || true
    seconds=$(( $(date +%s) - started ))
    executed=$(cat "$logs"/fuzz-*.log 2>/dev/null | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{ s += $1 } END { print s + 0 }')
    findings=$(find "$work/$target/findings" -type f | wc -l)
    corpus=$(find "$work/$target/corpus" -type f | wc -l)
    echo "$target: $executed executions in ${seconds}s with $jobs jobs, corpus $corpus, findings $findings"
    [ "$findings" -eq 0 ] || { status=1; find "$work/$target/findings" -type f; }
done
exit $status
