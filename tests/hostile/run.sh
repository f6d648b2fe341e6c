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
    # The reader shrinks the FIFO's buffer below the report's size, reads one piece and leaves.
    mkfifo report.fifo
    python3 - report.fifo <<'PYTHON' &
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
*)
    echo "unknown case $case_name"
    exit 2
    ;;
esac
exit $failed
