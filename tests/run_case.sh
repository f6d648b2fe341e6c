#!/usr/bin/env bash
# Runs one program case: a folder holding the command line in `run` (program name first, then
# its arguments as shell words), the files it works on, an optional `stdin`, and `expected/`
# with the expected `stdout`, `stderr` and `status` and every file the run must leave, byte for
# byte. A name listed in `expected/absent` must not exist after the run.
# Usage: run_case.sh CASE_FOLDER BIN_FOLDER
set -u
case_dir=$1
bin_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -R "$case_dir"/. "$work"/
rm -rf "$work/expected" "$work/run"
cd "$work" || exit 2

eval "set -- $(cat "$case_dir/run")"
program=$1
shift
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
"$bin_dir/$program/$program" "$@" <"$input" >"$work/.stdout" 2>"$work/.stderr"
echo "$?" >"$work/.status"

failed=0
compare() { # expected actual label
    if ! cmp -s "$1" "$2"; then
        echo "--- $3 differs (expected, then actual, with line ends shown):"
        cat -A "$1"
        echo "---"
        if [ -e "$2" ]; then cat -A "$2"; else echo "(missing)"; fi
        failed=1
    fi
}
for expected in "$case_dir"/expected/*; do
    name=$(basename "$expected")
    case "$name" in
    stdout | stderr | status) compare "$expected" "$work/.$name" "$name" ;;
    absent)
        while read -r gone; do
            [ -z "$gone" ] && continue
            if [ -e "$work/$gone" ]; then echo "--- $gone should not exist"; failed=1; fi
        done <"$expected"
        ;;
    *) compare "$expected" "$work/$name" "$name" ;;
    esac
done
exit $failed
