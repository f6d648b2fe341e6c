#!/usr/bin/env bash
# Runs the programs under one hostile condition and checks the exit status, the message and
# that nothing that existed was lost or replaced. Every file the programs see lives in a
# private temporary folder; device nodes are made there with mknod.
# Usage: run.sh CASE BIN_FOLDER EXAMPLES_FOLDER   (exit 0 passed, 77 skipped, 1 failed)
set -u
case_name=$1
bin=$2
examples=$3
work=$(mktemp -d)
cleanup() {
    # What a survey case's programs started, by the ids they recorded.
    for mark in "$work"/marks/*; do [ -f "$mark" ] && kill "${mark##*/}" "$(cat "$mark")" 2>/dev/null; done
    [ -d "$work/small" ] && umount "$work/small" 2>/dev/null
    chattr -i "$work"/* 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
cp "$examples/survey.dek" deck.dat
edgefit_report=$examples/survey.edgefit.rep
dyke_report=$examples/survey.dyke.rep

failed=0
fail() { echo "FAILED: $*"; failed=1; }
skip() { echo "skipped: $*"; exit 77; }
expect_status() { [ "$1" = "$2" ] || fail "exit status $1, expected $2"; }
expect_message() { grep -qF -- "$1" "$2" || { fail "no '$1' in $2:"; cat -A "$2"; }; }
# The file holds whole CR LF lines only, and they begin the full report.
expect_whole_prefix() {
    local size
    size=$(stat -c %s "$1")
    [ "$size" -gt 0 ] || return 0
    [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$1 ends within a line"
    cmp -s "$1" <(head -c "$size" "$2") || fail "$1 is not the start of the full report"
}
# Runs a program with a time limit: a hang is a failure, not a stuck test.
run() { timeout 60 "$@"; }
magsurvey=$bin/survey/magsurvey
# A survey folder of decks: LINES lines of 20 readings.
make_survey() { # FOLDER LINES
    {
        echo "line,x,y,field"
        for line in $(seq "$2"); do
            for i in $(seq 0 19); do echo "$line,$((10 * i)),$((100 * line)),$((52000 + (i == 10 ? 40 : i % 3)))"; done
        done
    } >data.csv
    run "$magsurvey" decks data.csv --out "$1" --totf 52000 --inc 65 --dec 0 --windows 50 -q >decks.out 2>decks.err ||
        fail "decks: $(cat decks.err)"
}
# A stand-in for a program that starts a child of its own and waits: each records in marks/ its
# own id (the file's name) and its child's (the content).
make_waiting_program() {
    mkdir -p marks
    cat >waiting <<EOF
#!/bin/sh
: >"\$2"
sleep 300 &
echo \$! >"$work/marks/.\$\$" && mv "$work/marks/.\$\$" "$work/marks/\$\$"
wait
EOF
    chmod +x waiting
}
wait_for_marks() { # COUNT
    for _ in $(seq 3000); do [ "$(ls marks | wc -l)" -ge "$1" ] && return 0; sleep 0.01; done
    fail "the programs did not start"
}
# Whether a process lives (a zombie does not).
alive() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null; }
# Every process that the waiting programs recorded ends within 10 seconds.
expect_marked_processes_end() {
    local mark pid
    for mark in marks/*; do
        for pid in "${mark##*/}" "$(cat "$mark")"; do
            for _ in $(seq 1000); do alive "$pid" || break; sleep 0.01; done
            alive "$pid" && fail "process $pid, started by a run, outlived it"
        done
    done
}
expect_no_hidden_files() { # FOLDER...
    local left
    left=$(find "$@" -maxdepth 1 -name '.*' ! -name . ! -name .. 2>/dev/null)
    [ -z "$left" ] || fail "left behind: $left"
}
# A profile of 20000 points over an edge, with spans whose lines fill many pieces of the report
# for both programs, so that the pool's threads render them while the next span is fitted.
long_deck() {
    awk 'BEGIN { print "56000. 65. 30."; print "3 15."; print "2 3 1"
        for (i = 0; i < 20000; i++) { x = i * 10; printf "%.1f %.3f\n", x, 100 * atan2(x - 100000, 2000) + 5 * sin(i * 0.37) } }' >"$1"
}
# The CPUs this script may use, and the first of them alone; several are needed.
several_cpus() {
    all_cpus=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')
    one_cpu=${all_cpus%%[-,]*}
    [ -n "$all_cpus" ] && [ "$(nproc)" -ge 2 ] || skip "fewer than two CPUs here"
}
# Runs a program with the report limited to exactly BYTES bytes: LIMIT PROGRAM ARGUMENTS...
with_size_limit() {
    python3 - "$@" <<'PYTHON'
import os, resource, signal, sys
resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[1]), resource.RLIM_INFINITY))
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
os.execvp(sys.argv[2], sys.argv[2:])
PYTHON
}
fifo_reader_pid=
start_reader() { # FIFO OUTPUT
    cat <"$1" >"$2" &
    fifo_reader_pid=$!
}
# A reader that shrinks the FIFO's buffer below the output's size, reads one piece and leaves.
start_leaving_reader() { # FIFO
    rm -f reader.ready
    python3 - "$1" <<'PYTHON' &
import fcntl, os, select, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ
open("reader.ready", "w").close()
select.select([fd], [], [], 60)
os.read(fd, 100)
os.close(fd)
PYTHON
    fifo_reader_pid=$!
    for _ in $(seq 100); do [ -e reader.ready ] && break; sleep 0.05; done
}
# Runs a program with standard output on a pipe whose reader has already left, and SIGPIPE at
# its default action, as a shell pipeline into `head` leaves them.
run_into_closed_pipe() {
    python3 - "$@" <<'PYTHON'
import os, signal, sys
read_end, write_end = os.pipe()
os.close(read_end)
os.dup2(write_end, 1)
os.close(write_end)
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])
PYTHON
}
# A survey folder made from the bundled line data, through both programs.
make_bundled_survey() {
    run "$bin/survey/magsurvey" all "$examples/survey-lines.csv" --out survey --totf 52000 --inc 65 --dec 3 \
        --windows 200,400,800 -q --no-pictures >/dev/null 2>&1 || fail "the survey could not be made"
}
# No temporary file (a name beginning with a dot) in the folder.
expect_no_temporaries() {
    [ -z "$(ls -A "$1" | grep '^\.')" ] || fail "a temporary file was left in $1: $(ls -A "$1" | grep '^\.')"
}
magforward_line=("$examples/synthetic.model" --totf 50000 --inc 60 --from -1000 --to 1000 --step 1 --component dz -q)

case $case_name in
fifo-with-reader)
    mkfifo report.fifo
    start_reader report.fifo got.rep
    run "$bin/edgefit/edgefit" deck.dat report.fifo >out 2>err
    expect_status $? 0
    wait "$fifo_reader_pid"
    cmp -s got.rep "$edgefit_report" || fail "the reader did not get the whole report"
    ;;
fifo-without-reader)
    mkfifo report.fifo
    run "$bin/edgefit/edgefit" deck.dat report.fifo >out 2>err
    expect_status $? 1
    expect_message "run-time error F6414: OPEN(report.fifo)" err
    [ -p report.fifo ] || fail "the FIFO was replaced"
    ;;
fifo-reader-leaves-early)
    mkfifo report.fifo
    start_leaving_reader report.fifo
    run "$bin/dyke/dyke" deck.dat report.fifo >out 2>err
    expect_status $? 1
    expect_message "run-time error F6421: WRITE(report.fifo)" err
    expect_message "- file read-only or locked against writing" err
    wait "$fifo_reader_pid"
    ;;
fifo-reader-leaves-early-many-cpus)
    # The reader takes a few bytes of the heading and leaves while the threads fit the first
    # span; the report then fails at a span's count line or within its lines.
    several_cpus
    long_deck long.dat
    mkfifo report.fifo
    for program in edgefit dyke; do
        head -c 10 report.fifo >/dev/null &
        fifo_reader_pid=$!
        run taskset -c "$all_cpus" "$bin/$program/$program" long.dat report.fifo >out 2>err
        expect_status $? 1
        expect_message "run-time error F6421: WRITE(report.fifo)" err
        kill "$fifo_reader_pid" 2>/dev/null # still there only when the FIFO was never opened
        wait "$fifo_reader_pid"
    done
    ;;
write-failures-many-cpus)
    # The report fails at each span's count line, within a span's lines and at its first line
    # (the full device): on several CPUs as on one, the same message, status and bytes.
    several_cpus
    long_deck long.dat
    full_device=
    mknod full.dev c 1 7 2>/dev/null && full_device=full.dev
    for program in edgefit dyke; do
        run "$bin/$program/$program" long.dat whole.rep >/dev/null 2>&1 || fail "$program did not run"
        count_lines=$(grep -abo ' # of solutions' whole.rep | cut -d: -f1)
        [ "$(echo "$count_lines" | wc -l)" = 3 ] || fail "$program: not three spans in the report"
        for limit in $count_lines 100001 $full_device; do
            for cpus in "$one_cpu" "$all_cpus"; do
                if [ "$limit" = full.dev ]; then
                    run taskset -c "$cpus" "$bin/$program/$program" long.dat full.dev >out 2>err
                else
                    with_size_limit "$limit" timeout 60 taskset -c "$cpus" "$bin/$program/$program" long.dat cut.rep >out 2>err
                fi
                echo "status $?" >>err
                [ -f cut.rep ] && expect_whole_prefix cut.rep whole.rep
                mv err "err.$cpus"
                [ -f cut.rep ] && mv cut.rep "cut.$cpus"
            done
            cmp -s "err.$one_cpu" "err.$all_cpus" ||
                fail "$program, $limit: several CPUs end otherwise than one: $(cat "err.$one_cpu") / $(cat "err.$all_cpus")"
            grep -q "run-time error F6422: WRITE" "err.$one_cpu" || fail "$program, $limit: $(cat "err.$one_cpu")"
            [ ! -f "cut.$one_cpu" ] || cmp -s "cut.$one_cpu" "cut.$all_cpus" || fail "$program, $limit: the reports differ"
            rm -f err.* cut.*
        done
    done
    ;;
file-size-limit)
    printf 'an older report\r\n' >report.rep
    (ulimit -f 4 && exec timeout 60 "$bin/dyke/dyke" deck.dat report.rep >out 2>err)
    expect_status $? 1
    expect_message "run-time error F6422: WRITE(report.rep)" err
    expect_message "- no space left on device" err
    [ "$(stat -c %s report.rep)" -le 4096 ] || fail "the report outgrew the limit"
    expect_whole_prefix report.rep "$dyke_report"
    ;;
console-report-stdout-full)
    run "$bin/edgefit/edgefit" deck.dat CON >/dev/full 2>err
    expect_status $? 1
    expect_message "edgefit(28) : run-time error F6422: WRITE(CON)" err
    ;;
console-report-stdout-closed)
    run "$bin/edgefit/edgefit" deck.dat CON >&- 2>err
    expect_status $? 1
    expect_message "edgefit(28) : run-time error F6421: WRITE(CON)" err
    ;;
console-report-pipe-closed-early)
    # Standard output is a pipe whose buffer is smaller than the report; its reader takes one
    # piece and leaves. SIGPIPE is as a shell leaves it: the program must not die of it.
    python3 - "$bin/dyke/dyke" deck.dat CON 2>err <<'PYTHON'
import fcntl, os, signal, sys
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ
if os.fork() == 0:
    os.close(write_end)
    os.read(read_end, 10)
    os._exit(0)
os.close(read_end)
os.dup2(write_end, 1)
os.close(write_end)
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])
PYTHON
    expect_status $? 1
    expect_message "run-time error F6421: WRITE(CON)" err
    ;;
error-report-stderr-closed)
    # The message cannot reach standard error; standard output takes it.
    run "$bin/edgefit/edgefit" deck.dat ERR >out 2>&-
    expect_status $? 1
    expect_message "edgefit(28) : run-time error F6421: WRITE(ERR)" out
    ;;
report-is-a-directory)
    mkdir report.rep
    run "$bin/edgefit/edgefit" deck.dat report.rep >out 2>err
    expect_status $? 1
    expect_message "run-time error F6414: OPEN(report.rep)" err
    [ -d report.rep ] && [ -z "$(ls -A report.rep)" ] || fail "the directory was changed"
    ;;
report-in-a-read-only-place)
    mkdir place
    printf 'an older report\r\n' >place/report.rep
    chmod 555 place
    if touch place/probe 2>/dev/null; then
        rm -f place/probe
        chattr +i place 2>/dev/null || skip "no way to make a read-only folder here"
    fi
    run "$bin/edgefit/edgefit" deck.dat place/new.rep >out 2>err
    expect_status $? 1
    expect_message "run-time error F6414: OPEN(place/new.rep)" err
    [ ! -e place/new.rep ] || fail "a report was created"
    [ "$(cat place/report.rep)" = $'an older report\r' ] || fail "the older report changed"
    ;;
report-device-nodes)
    # A character device written in place: the null device takes the report, the full
    # device refuses it; both are still devices afterwards.
    mknod null.dev c 1 3 2>/dev/null && mknod full.dev c 1 7 2>/dev/null || skip "cannot make device nodes here"
    run "$bin/edgefit/edgefit" deck.dat null.dev >out 2>err
    expect_status $? 0
    run "$bin/dyke/dyke" deck.dat full.dev >out 2>err
    expect_status $? 1
    expect_message "dyke(28) : run-time error F6422: WRITE(full.dev)" err
    [ -c null.dev ] && [ -c full.dev ] || fail "a device node was replaced"
    ;;
section-output-is-a-directory)
    cp "$edgefit_report" edge.rep
    printf 'old table\n' >table.csv
    mkdir section.svg
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv table.csv --svg section.svg >out 2>err
    expect_status $? 1
    expect_message "depthsection: section.svg: cannot write: names a directory" err
    [ "$(cat table.csv)" = "old table" ] || fail "table.csv was replaced"
    [ -d section.svg ] && [ -z "$(ls -A section.svg)" ] || fail "the directory was changed"
    [ "$(ls -A | grep -c '^\.')" = 0 ] || fail "a temporary file was left behind"
    ;;
section-device-nodes)
    # Device nodes are written in place: the full device refuses (and nothing else is touched),
    # the null device takes the output; both stay devices.
    mknod null.dev c 1 3 2>/dev/null && mknod full.dev c 1 7 2>/dev/null || skip "cannot make device nodes here"
    cp "$edgefit_report" edge.rep
    printf 'old table\n' >table.csv
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv full.dev --svg null.dev >out 2>err
    expect_status $? 1
    expect_message "depthsection: full.dev: cannot write: No space left on device" err
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv table.csv --svg full.dev >out 2>err
    expect_status $? 1
    [ "$(cat table.csv)" = "old table" ] || fail "table.csv was replaced"
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv null.dev --svg section.svg >out 2>err
    expect_status $? 0
    grep -q '</svg>' section.svg || fail "the section was not written"
    [ -c null.dev ] && [ -c full.dev ] || fail "a device node was replaced"
    ;;
section-fifo-output)
    cp "$edgefit_report" edge.rep
    mkfifo table.fifo
    start_reader table.fifo got.csv
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv table.fifo >out 2>err
    expect_status $? 0
    wait "$fifo_reader_pid"
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv table.csv >out 2>err
    cmp -s got.csv table.csv || fail "the reader did not get the table"
    [ -p table.fifo ] || fail "the FIFO was replaced"
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv table.fifo >out 2>err
    expect_status $? 1
    expect_message "depthsection: table.fifo: cannot write: no reader on the FIFO" err
    ;;
section-in-a-read-only-place)
    cp "$edgefit_report" edge.rep
    mkdir place
    printf 'old table\n' >place/table.csv
    chmod 555 place
    if touch place/probe 2>/dev/null; then
        rm -f place/probe
        chattr +i place 2>/dev/null || skip "no way to make a read-only folder here"
    fi
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --svg section.svg --csv place/table.csv >out 2>err
    expect_status $? 1
    expect_message "depthsection: place/table.csv: cannot write: " err
    [ "$(cat place/table.csv)" = "old table" ] || fail "the old table changed"
    [ ! -e section.svg ] || fail "the section was written although the table failed"
    ;;
no-free-inode)
    # A file system with no inode left: creating the report (or a staged output) is refused.
    mkdir small
    mount -t tmpfs -o size=1m,nr_inodes=3 tmpfs small 2>/dev/null || skip "cannot mount a small file system here"
    for name in a b c d; do touch "small/$name" 2>/dev/null; done
    touch small/probe 2>/dev/null && skip "the small file system still has inodes"
    run "$bin/edgefit/edgefit" deck.dat small/report.rep >out 2>err
    expect_status $? 1
    expect_message "edgefit(28) : run-time error F6422: OPEN(small/report.rep)" err
    expect_message "- no space left on device" err
    cp "$edgefit_report" edge.rep
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv small/table.csv >out 2>err
    expect_status $? 1
    expect_message "depthsection: small/table.csv: cannot write: No space left on device" err
    ;;
span-list-out-of-memory)
    [ -n "${SANITIZED_BUILD:-}" ] && skip "the sanitizer runtime needs more address space than the limit leaves"
    printf '56000. 65. 30.\n2000000000 15.\n2000000000*1\n0. 1.\n' >huge.dat
    (ulimit -v 400000 && exec timeout 60 "$bin/edgefit/edgefit" huge.dat report.rep >out 2>err)
    expect_status $? 1
    expect_message "edgefit: span list: not enough memory for the run" err
    ;;
companions-file-size-limit)
    # Each output that outgrows the limit is refused by name; what was there stays, and no
    # temporary file is left beside it or in the temporary directory.
    make_bundled_survey
    mkdir tmp
    printf 'an older deck\n' >line.dek
    (ulimit -f 4 && exec timeout 60 "$bin/forward/magforward" "${magforward_line[@]}" --spans 2 --tol 10 --deck line.dek >out 2>err)
    expect_status $? 1
    expect_message "magforward: line.dek: cannot write: File too large" err
    [ "$(cat line.dek)" = "an older deck" ] || fail "line.dek was replaced"
    (ulimit -f 4 && exec timeout 60 "$bin/survey/magsurvey" decks "$examples/survey-lines.csv" --out decks --totf 52000 \
        --inc 65 --dec 3 --windows 200,400,800 -q >out 2>err)
    expect_status $? 1
    expect_message ".dek: cannot write: File too large" err
    expect_no_temporaries decks
    for format in GPKG GeoJSON; do
        (ulimit -f 4 && TMPDIR=$work/tmp exec timeout 60 "$bin/survey/magsurvey" collect survey --format $format --no-csv \
            --no-pictures >out 2>err)
        expect_status $? 1
        expect_message "magsurvey: survey/solutions." err
        expect_message ": cannot write: File too large" err
        expect_no_temporaries survey
        [ -z "$(ls -A tmp)" ] || fail "scratch files were left in the temporary directory"
    done
    cp survey/solutions.csv older.csv
    (ulimit -f 4 && exec timeout 60 "$bin/survey/magsurvey" collect survey --no-gis --no-pictures >out 2>err)
    expect_status $? 1
    expect_message "magsurvey: survey/solutions.csv: cannot write: File too large" err
    expect_no_temporaries survey
    cmp -s survey/solutions.csv older.csv || fail "the older table was replaced"
    # The sources' tables are committed with the others or not at all.
    run "$bin/survey/magsurvey" collect survey --no-gis --no-pictures --cluster --sources -q >out 2>err
    expect_status $? 0
    cp survey/sources.csv older-sources.csv
    (ulimit -f 4 && exec timeout 60 "$bin/survey/magsurvey" collect survey --no-gis --no-pictures --cluster --sources \
        --source-reach 50% >out 2>err)
    expect_status $? 1
    expect_message "magsurvey: survey/solutions.csv: cannot write: File too large" err
    expect_no_temporaries survey
    cmp -s survey/sources.csv older-sources.csv || fail "the older source table was replaced"
    ;;
companions-fifo-reader-leaves)
    # The reader of a FIFO output takes one piece and leaves: a message, not death by SIGPIPE.
    make_bundled_survey
    mkfifo out.fifo
    start_leaving_reader out.fifo
    run "$bin/forward/magforward" "${magforward_line[@]}" --csv out.fifo >out 2>err
    expect_status $? 1
    expect_message "magforward: out.fifo: cannot write: the reader of the FIFO left" err
    wait "$fifo_reader_pid"
    for outputs in "--csv out.fifo --no-gis" "--gis out.fifo --format GeoJSON --no-csv"; do
        start_leaving_reader out.fifo
        # shellcheck disable=SC2086 # the options are words
        run "$bin/survey/magsurvey" collect survey --no-pictures $outputs >out 2>err
        expect_status $? 1
        expect_message "magsurvey: out.fifo: cannot write: the reader of the FIFO left" err
        wait "$fifo_reader_pid"
    done
    [ -p out.fifo ] || fail "the FIFO was replaced"
    ;;
outputs-through-dangling-links)
    # A second output that is a link to the first, made before the first exists (also through a
    # chain of links, or a relative link in another folder): refused, nothing written.
    make_bundled_survey
    cp "$edgefit_report" edge.rep
    mkdir sub
    ln -s x.csv y.geojson
    ln -s ../x.csv sub/up.csv
    ln -s sub/up.csv chain.svg
    run "$bin/survey/magsurvey" collect survey --csv x.csv --gis y.geojson --format GeoJSON --no-pictures >out 2>err
    expect_status $? 1
    expect_message "magsurvey: y.geojson: another output names the same file" err
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv x.csv --svg chain.svg >out 2>err
    expect_status $? 1
    expect_message "depthsection: chain.svg: --csv and --svg name the same file" err
    run "$bin/forward/magforward" "${magforward_line[@]}" --spans 2 --tol 10 --deck x.csv --csv sub/up.csv >out 2>err
    expect_status $? 1
    expect_message "magforward: sub/up.csv: another output names the same file" err
    [ ! -e x.csv ] || fail "an output was written through the links"
    ;;
companions-standard-output-refused)
    # Text that standard output refuses fails the run: a full device with a message, a pipe whose
    # reader has left quietly (as the usual tools end), never by the signal.
    make_bundled_survey
    for program in edgefit/edgefit dyke/dyke depthsection/depthsection forward/magforward survey/magsurvey; do
        name=${program#*/}
        for option in --help --version; do
            run "$bin/$program" $option >/dev/full 2>err
            expect_status $? 1
            expect_message "$name: standard output: cannot write: No space left on device" err
            run_into_closed_pipe "$bin/$program" $option 2>err
            expect_status $? 1
            [ ! -s err ] || { fail "$name $option into a closed pipe said:"; cat err; }
        done
    done
    run "$bin/survey/magsurvey" jobs survey --all >/dev/full 2>err
    expect_status $? 1
    expect_message "magsurvey: standard output: cannot write: No space left on device" err
    run_into_closed_pipe "$bin/survey/magsurvey" jobs survey --all 2>err
    expect_status $? 1
    [ ! -s err ] || { fail "jobs into a closed pipe said:"; cat err; }
    run "$bin/survey/magsurvey" collect survey --no-pictures >/dev/full 2>err
    expect_status $? 1
    expect_message "magsurvey: standard output: cannot write: No space left on device" err
    run "$bin/forward/magforward" "${magforward_line[@]}" --csv - >/dev/full 2>err
    expect_status $? 1
    expect_message "magforward: standard output: cannot write: No space left on device" err
    run_into_closed_pipe "$bin/forward/magforward" "${magforward_line[@]}" --csv - 2>err
    expect_status $? 1
    [ ! -s err ] || { fail "magforward --csv - into a closed pipe said:"; cat err; }
    ;;
dash-is-standard-output)
    # "-" sends an output to standard output, byte for byte what its file would hold; no file
    # called "-" is made, and what cannot go there is refused before anything is written.
    make_bundled_survey
    cp "$edgefit_report" edge.rep
    same_as_file() { # FILE: standard output (in got) holds what FILE holds
        cmp -s got "$1" || fail "standard output differs from $1"
    }
    for output in --deck --csv --outline; do
        extra=()
        [ $output = --deck ] && extra=(--spans 2 --tol 10)
        run "$bin/forward/magforward" "${magforward_line[@]}" "${extra[@]}" $output file.out >out 2>err
        run "$bin/forward/magforward" "${magforward_line[@]}" "${extra[@]}" $output - >got 2>err
        expect_status $? 0
        same_as_file file.out
    done
    for output in --csv --svg; do
        run "$bin/depthsection/depthsection" deck.dat --edge edge.rep $output file.out >out 2>err
        run "$bin/depthsection/depthsection" deck.dat --edge edge.rep $output - >got 2>err
        expect_status $? 0
        same_as_file file.out
    done
    run "$bin/survey/magsurvey" collect survey --no-pictures --csv file.csv --gis file.geojson --format GeoJSON >out 2>err
    run "$bin/survey/magsurvey" collect survey --no-pictures --csv - --no-gis >got 2>err
    expect_status $? 0
    same_as_file file.csv
    expect_message "solutions to standard output" err
    run "$bin/survey/magsurvey" collect survey --no-pictures --gis - --format GeoJSON --no-csv >got 2>err
    expect_status $? 0
    same_as_file file.geojson
    run "$bin/survey/magsurvey" all "$examples/survey-lines.csv" --out survey --totf 52000 --inc 65 --dec 3 \
        --windows 200,400,800 -q --no-pictures --csv - --no-gis >got 2>err
    expect_status $? 0
    same_as_file file.csv
    run "$bin/survey/magsurvey" collect survey --no-pictures --gis - --format GPKG >got 2>err
    expect_status $? 1
    expect_message "magsurvey: collect: --gis -: OGR cannot write a GPKG file to standard output" err
    run "$bin/survey/magsurvey" collect survey --no-pictures --csv - --gis - --format GeoJSON >got 2>err
    expect_status $? 1
    expect_message "magsurvey: collect: --csv and --gis both go to standard output" err
    run "$bin/depthsection/depthsection" deck.dat --edge edge.rep --csv - --svg - >got 2>err
    expect_status $? 1
    expect_message "depthsection: --csv and --svg both go to standard output" err
    run "$bin/forward/magforward" "${magforward_line[@]}" --csv - --outline - >got 2>err
    expect_status $? 1
    expect_message "magforward: --csv and --outline both go to standard output" err
    run "$bin/forward/magforward" "${magforward_line[@]}" --spans 2 --tol 10 --deck - --line-record line.rec >got 2>err
    expect_status $? 1
    expect_message "magforward: --line-record names the deck's file" err
    [ ! -e ./- ] && [ ! -e survey/- ] || fail "a file called - was made"
    ;;
survey-run-stopped)
    # SIGTERM ends every job's whole process group: the programs and what they started.
    make_survey survey 2
    make_waiting_program
    "$magsurvey" run survey --edgefit ./waiting --dyke ./waiting --jobs 2 -q >out 2>err &
    run_pid=$!
    wait_for_marks 2
    kill -TERM "$run_pid"
    wait "$run_pid"
    expect_status $? 1
    grep -q ", stopped before 2 more" out || fail "no stop in the summary: $(cat out)"
    expect_marked_processes_end
    expect_no_hidden_files survey
    ;;
survey-run-killed)
    # SIGKILL leaves run no time of its own: its jobs still die with it, the lock it held does
    # not stop the next run, which removes what the killed one left.
    make_survey survey 2
    make_waiting_program
    "$magsurvey" run survey --edgefit ./waiting --dyke ./waiting --jobs 2 -q >out 2>err &
    run_pid=$!
    wait_for_marks 2
    kill -KILL "$run_pid"
    { wait "$run_pid"; } 2>/dev/null
    expect_marked_processes_end
    ls -A survey | grep -q '\.part$' || fail "the killed run left no partial report to sweep"
    run "$magsurvey" run survey --edgefit "$bin/edgefit/edgefit" --dyke "$bin/dyke/dyke" -q >out 2>err
    expect_status $? 0
    grep -q "4 runs: 4 run now, 0 already done, 0 failed" out || fail "the next run: $(cat out) $(cat err)"
    expect_no_hidden_files survey
    ;;
survey-two-runs)
    # A second command on a folder in use is refused, naming the first; after it, it runs.
    make_survey survey 2
    make_waiting_program
    "$magsurvey" run survey --edgefit ./waiting --dyke ./waiting --jobs 4 -q >first.out 2>first.err &
    run_pid=$!
    wait_for_marks 4
    for command in run collect; do
        if [ $command = run ]; then
            run "$magsurvey" run survey --edgefit "$bin/edgefit/edgefit" --dyke "$bin/dyke/dyke" -q >out 2>err
        else
            run "$magsurvey" collect survey -q >out 2>err
        fi
        expect_status $? 1
        expect_message "magsurvey: survey: in use by another magsurvey (process $run_pid); try again when it has ended" err
    done
    kill -TERM "$run_pid"
    wait "$run_pid"
    run "$magsurvey" run survey --edgefit "$bin/edgefit/edgefit" --dyke "$bin/dyke/dyke" -q >out 2>err
    expect_status $? 0
    run "$magsurvey" collect survey >out 2>err
    expect_status $? 0
    grep -q "^4 reports" out || fail "collect: $(cat out) $(cat err)"
    expect_no_hidden_files survey survey/sections
    ;;
survey-collect-stopped)
    # SIGTERM while collect has its outputs staged: it stops, says so, and leaves the old outputs
    # and no staged copy. Each thread's first fsync is held for seconds to catch it there.
    command -v strace >/dev/null || skip "no strace"
    make_survey survey 3
    run "$magsurvey" run survey --edgefit "$bin/edgefit/edgefit" --dyke "$bin/dyke/dyke" -q >out 2>err || fail "run: $(cat err)"
    printf 'old table\n' >survey/solutions.csv
    strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_exit=5000000:when=1 \
        "$magsurvey" collect survey -q >out 2>err &
    strace_pid=$!
    for _ in $(seq 3000); do
        [ -n "$(find survey -maxdepth 1 -name '.solutions.csv.??????')" ] && break
        sleep 0.01
    done
    collect_pid=$(cat /proc/"$strace_pid"/task/*/children 2>/dev/null | tr ' ' '\n' | grep . | head -1)
    [ -n "$collect_pid" ] || skip "strace could not trace collect here"
    kill -TERM "$collect_pid"
    wait "$strace_pid"
    expect_status $? 1
    expect_message "magsurvey: survey: collect stopped by SIGTERM; nothing written" err
    [ "$(cat survey/solutions.csv)" = "old table" ] || fail "the old table was replaced"
    expect_no_hidden_files survey survey/sections
    ;;
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
exit $failed
