#!/usr/bin/env bash
# Side-by-side timing of edgefit and dyke against a plain Fortran 90 build of the same method
# (bench/fortran, gfortran -O2): the same synthetic decks, runs of the two builds alternated,
# medians of wall-clock times, peak resident memory, parallel efficiency over 1, 4, 8 and all
# CPUs beside what as many independent one-CPU runs at once get from the machine, and
# instructions per window under callgrind when valgrind is installed. Every pair of reports is
# compared byte for byte.
#
# Usage: bench/side_by_side.sh [BUILD_FOLDER] [ROUNDS]   (defaults: build, 3)
# Environment: POINTS="100000 1000000" the profile lengths of the decks (ten spans each);
#              CALLGRIND_POINTS=20000 the deck (three spans) for the instruction counts, 0 skips.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
points_list=${POINTS:-100000 1000000}
callgrind_points=${CALLGRIND_POINTS:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in gfortran taskset /usr/bin/time awk; do
    command -v "$tool" >/dev/null || { echo "side_by_side: needs $tool" >&2; exit 1; }
done

# The CPUs this shell may use, as a list; the single-core runs take the first.
cpus=($(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '{ if (NF == 2) for (c = $1; c <= $2; c++) print c; else print $1 }'))
one=${cpus[0]}
cpu_set() { local n=$1; (IFS=,; echo "${cpus[*]:0:$n}"); }

# A line of repeated edges and dykes over a regional trend; field values never 0.
make_deck() { # POINTS SPANS OUTPUT
    awk -v n="$1" -v spans="$2" 'BEGIN {
        print "52000. 62. 25.";
        if (spans == 3) { print "3 15."; print "1 2 3" } else { print "10 15."; print "1 2 3 4 5 6 8 10 12 15" }
        for (i = 0; i < n; i++) {
            x = 10.0 * i; c = x % 4000.0;
            v1 = c - 1500; v2 = c - 2800; z1 = 60; z2 = 90;
            t = 200 + 0.001 * (x % 40000);
            t += 6000 * ((0.8 * (v1 + 40) + z1) / ((v1 + 40)^2 + z1^2) - (0.8 * (v1 - 40) + z1) / ((v1 - 40)^2 + z1^2));
            t += 9000 * (v2 + 0.6 * z2) / (v2^2 + z2^2);
            printf "%.1f %.1f\n", x, t;
        }
    }' >"$3"
}

# Windows fitted in a deck: the sum over its spans of the window starts.
windows() { # POINTS POINTS_PER_WINDOW SPANS...
    local n=$1 npw=$2 total=0 s
    shift 2
    for s in "$@"; do (( n - (npw - 1) * s > 0 )) && total=$(( total + n - (npw - 1) * s )); done
    echo "$total"
}

# The Fortran build, its arrays sized for the deck.
build_fortran() { # POINTS
    local dir="$work/fortran-$1"
    mkdir -p "$dir"
    for program in edgefit dyke; do
        gfortran -O2 -ffp-contract=off -cpp -DMAXPTS="$1" -J "$dir" \
            "$here/fortran/lu.f90" "$here/fortran/report.f90" "$here/fortran/$program.f90" -o "$dir/$program"
    done
}

# One timed run: prints "seconds peak-KiB".
timed() { # CPUS PROGRAM DECK REPORT
    /usr/bin/time -f "%e %M" -o "$work/time" taskset -c "$1" "$2" "$3" "$4" </dev/null >/dev/null
    cat "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc --all) CPUs online," \
    "${#cpus[@]} usable; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo

agree=yes
for points in $points_list; do
    deck="$work/line-$points.dek"
    make_deck "$points" 10 "$deck"
    build_fortran "$points"
    echo "deck: $points points x 10 spans ($(du -h "$deck" | cut -f1)), $rounds rounds, medians"
    printf '| %-8s | %-10s | %9s | %9s | %7s | %10s | %10s |\n' program cpus fortran_s cxx_s ratio fortran_KiB cxx_KiB
    printf '|----------|------------|-----------|-----------|---------|------------|------------|\n'
    for program in edgefit dyke; do
        fortran="$work/fortran-$points/$program"
        cxx="$build/$program/$program"
        for n in 1 ${#cpus[@]}; do
            set_n=$(cpu_set "$n")
            : >"$work/f.t"; : >"$work/c.t"; : >"$work/f.m"; : >"$work/c.m"
            for ((r = 0; r < rounds; r++)); do
                read -r t m < <(timed "$set_n" "$fortran" "$deck" "$work/f.rep"); echo "$t" >>"$work/f.t"; echo "$m" >>"$work/f.m"
                read -r t m < <(timed "$set_n" "$cxx" "$deck" "$work/c.rep"); echo "$t" >>"$work/c.t"; echo "$m" >>"$work/c.m"
            done
            if ! cmp -s "$work/f.rep" "$work/c.rep"; then
                agree=no
                echo "reports differ: $program, $points points" >&2
                diff <(tr -d '\r' <"$work/f.rep") <(tr -d '\r' <"$work/c.rep") | head -5 >&2 || true
            fi
            ft=$(median <"$work/f.t"); ct=$(median <"$work/c.t")
            fm=$(sort -n "$work/f.m" | tail -1); cm=$(sort -n "$work/c.m" | tail -1)
            printf '| %-8s | %-10s | %9.2f | %9.2f | %7.3f | %10d | %10d |\n' "$program" "$n" "$ft" "$ct" \
                "$(awk -v c="$ct" -v f="$ft" 'BEGIN { print c / f }')" "$fm" "$cm"
        done
    done
    echo
done

# N one-CPU runs at once, each on a CPU of its own: prints their mean time.
copies() { # N PROGRAM DECK
    local n=$1 i
    for ((i = 0; i < n; i++)); do
        /usr/bin/time -f "%e" -o "$work/copy-$i.t" taskset -c "${cpus[$i]}" "$2" "$3" "$work/copy-$i.rep" </dev/null >/dev/null &
    done
    wait
    for ((i = 0; i < n; i++)); do cat "$work/copy-$i.t"; rm -f "$work/copy-$i.rep"; done | awk '{ s += $1 } END { print s / NR }'
}

# Parallel efficiency on the largest deck: time on one CPU / (CPUs x time on n CPUs). The CPU
# counts take turns within each round, so that a change in the machine's load over the rounds
# reaches every count alike. Beside it, what the machine itself gives: n copies of the one-CPU
# run at once, one alone / their mean time. Work shared out perfectly can do no better than that
# where the CPUs slow each other down (shared cores, a busy host).
points=${points_list##* }
deck="$work/line-$points.dek"
echo "parallel efficiency, $points points x 10 spans (medians of $rounds runs)"
printf '| %-17s |' program
counts=()
for n in 1 4 8 ${#cpus[@]}; do
    (( n <= ${#cpus[@]} )) && [[ " ${counts[*]} " != *" $n "* ]] && counts+=("$n")
done
for n in "${counts[@]}"; do printf ' %6s |' "$n"; done
echo
printf '|-------------------|'
for n in "${counts[@]}"; do printf '%s|' '--------'; done
echo
for program in edgefit dyke; do
    binary="$build/$program/$program"
    for n in "${counts[@]}"; do : >"$work/run-$n.t"; : >"$work/copies-$n.t"; done
    for ((r = 0; r < rounds; r++)); do
        for n in "${counts[@]}"; do
            read -r t m < <(timed "$(cpu_set "$n")" "$binary" "$deck" "$work/c.rep"); echo "$t" >>"$work/run-$n.t"
            (( n > 1 )) && copies "$n" "$binary" "$deck" >>"$work/copies-$n.t"
        done
    done
    t1=$(median <"$work/run-1.t")
    for row in run copies; do
        printf '| %-17s |' "$program$([[ $row == copies ]] && echo ', n copies')"
        for n in "${counts[@]}"; do
            if [[ $row == run ]]; then
                printf ' %5.0f%% |' "$(awk -v a="$t1" -v b="$(median <"$work/run-$n.t")" -v n="$n" 'BEGIN { print 100 * a / (n * b) }')"
            elif (( n == 1 )); then
                printf ' %6s |' ""
            else
                printf ' %5.0f%% |' "$(awk -v a="$t1" -v b="$(median <"$work/copies-$n.t")" 'BEGIN { print 100 * a / b }')"
            fi
        done
        echo
    done
done
echo

if [[ $callgrind_points != 0 ]] && command -v valgrind >/dev/null; then
    deck="$work/callgrind.dek"
    make_deck "$callgrind_points" 3 "$deck"
    build_fortran "$callgrind_points"
    echo "instructions per window under callgrind, $callgrind_points points x 3 spans"
    for program in edgefit dyke; do
        npw=6; [[ $program == dyke ]] && npw=10
        w=$(windows "$callgrind_points" "$npw" 1 2 3)
        for side in fortran cxx; do
            binary="$work/fortran-$callgrind_points/$program"
            [[ $side == cxx ]] && binary="$build/$program/$program"
            taskset -c "$one" valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$binary" "$deck" \
                "$work/$side.rep" </dev/null >/dev/null 2>"$work/cg.log"
            ir=$(sed -n 's/.*Collected : *//p' "$work/cg.log")
            printf '%-8s %-8s %8d instructions per window\n' "$program" "$side" $(( ir / w ))
        done
        cmp -s "$work/fortran.rep" "$work/cxx.rep" || { agree=no; echo "reports differ: $program under callgrind" >&2; }
    done
    echo
fi

echo "reports of the two builds agree: $agree"
[[ $agree == yes ]]
