#!/usr/bin/env bash
# Runs one fuzz target on its seed corpus and on the corpus it has grown in WORK_FOLDER.
# Findings (crashes, leaks, timeouts) are written to WORK_FOLDER/TARGET/findings/ and fail the run.
# Usage: run.sh BINARY TARGET SOURCE_FOLDER WORK_FOLDER [libFuzzer options...]
set -u
binary=$1
target=$2
source=$3
work=$4/$target
shift 4
mkdir -p "$work/corpus" "$work/findings"
rm -rf "$work/seeds"
bash "$(dirname "$0")/seeds.sh" "$target" "$source" "$work/seeds" || exit 1
# A few lines of deck reach every path of the reader; whole runs get room for a hundred points.
max_len=2048
[ "$target" = deck_reader ] && max_len=256
exec "$binary" -artifact_prefix="$work/findings/" -timeout=20 -rss_limit_mb=3072 -max_len=$max_len \
    -print_final_stats=1 "$@" "$work/corpus" "$work/seeds"
