#!/usr/bin/env bash
# A small survey run as a Slurm job array on a one-node cluster that the test starts here:
# munged, slurmctld and slurmd with their own key, configuration, state, spool and logs in a
# temporary folder, on free ports of 127.0.0.1, all stopped at the end (on failure too), with every
# process they started. First with a dyke that fails, whose runs must leave outcomes and no
# reports; then `jobs --slurm` again for what is left; the collected table must equal a local
# run's byte for byte.
#   slurm_array.sh BUILD_DIR SOURCE_DIR WORK_DIR TOOLS_DIR
# The daemons and clients are taken from TOOLS_DIR/{munge,slurmctld,slurmd,slurm-client,
# slurm-wlm-basic-plugins}, where `tools/setup --tests` unpacks them, else from the system.
# Exits 77 (skipped) when one is missing, except on CI (CI set), whose set-up unpacks them.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$3
tools=$4
[ ! -d "$tools" ] || tools=$(cd "$tools" && pwd)

skip() {
  if [ -n "${CI:-}" ]; then echo "FAILED: $* (CI runs tools/setup --tests, which unpacks it)"; exit 1; fi
  echo "SKIPPED: $*"; exit 77
}
fail() { echo "FAILED: $*" >&2; exit 1; }
# The unpacked program, else the system's.
found() {
  local unpacked=$1 name=$2
  if [ -x "$unpacked" ]; then echo "$unpacked"; return; fi
  command -v "$name" || { [ ! -x "/usr/sbin/$name" ] || echo "/usr/sbin/$name"; }
}
munged=$(found "$tools/munge/usr/sbin/munged" munged)
slurmctld=$(found "$tools/slurmctld/usr/sbin/slurmctld-wlm" slurmctld)
slurmd=$(found "$tools/slurmd/usr/sbin/slurmd-wlm" slurmd)
slurmstepd=$(found "$tools/slurmd/usr/sbin/slurmstepd-wlm" slurmstepd)
clients=$tools/slurm-client/usr/bin
[ -x "$clients/sbatch" ] || clients=$(dirname "$(command -v sbatch || echo /none/sbatch)")
plugins=$(ls -d "$tools"/slurm-wlm-basic-plugins/usr/lib/*/slurm-wlm /usr/lib/*/slurm-wlm 2>/dev/null | head -n 1 || true)
for tool in munged slurmctld slurmd slurmstepd; do
  [ -n "${!tool}" ] || skip "no $tool (tools/setup --tests unpacks it)"
done
[ -x "$clients/sbatch" ] || skip "no sbatch (tools/setup --tests unpacks slurm-client)"
[ -n "$plugins" ] && [ -e "$plugins/auth_munge.so" ] || skip "no Slurm plugins (tools/setup --tests unpacks slurm-wlm-basic-plugins)"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# The cluster's files in a short path: a unix socket's name has room for about 100 bytes.
cluster=$(mktemp -d /tmp/magsurvey-slurm.XXXXXX)
conf=$cluster/slurm.conf
# The daemons, the clients and so the jobs (which get the environment of sbatch) know the
# cluster by SLURM_CONF, which this script itself does not export.
slurm_env=(env "SLURM_CONF=$conf" "LD_LIBRARY_PATH=$plugins${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
sbatch() { "${slurm_env[@]}" "$clients/sbatch" "$@"; }
squeue() { "${slurm_env[@]}" "$clients/squeue" "$@"; }
scontrol() { "${slurm_env[@]}" "$clients/scontrol" "$@"; }
sinfo() { "${slurm_env[@]}" "$clients/sinfo" "$@"; }
scancel() { "${slurm_env[@]}" "$clients/scancel" "$@"; }

# The processes of the cluster and of its jobs: those with its SLURM_CONF in their environment.
ours() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    if { tr '\0' '\n' < "$environ"; } 2>/dev/null | grep -qxF "SLURM_CONF=$conf"; then
      environ=${environ#/proc/}
      echo "${environ%/environ}"
    fi
  done
}
daemons=()
stop_cluster() {
  local status=$? pid left attempt
  trap - EXIT
  scancel --full --quiet --user "$(id -un)" 2>/dev/null || true
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null || true; done
  for attempt in $(seq 1 50); do
    left=$(ours)
    [ -n "$left" ] || break
    [ "$attempt" -lt 30 ] || kill -KILL $left 2>/dev/null || true
    sleep 0.1
  done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null || true; done
  left=$(ours)
  if [ -n "$left" ]; then ps -o pid,args -p $left || true; echo "FAILED: processes left" >&2; status=1; fi
  if [ "$status" -ne 0 ]; then tail -n 20 "$cluster"/log/* 2>/dev/null || true; fi
  rm -rf "$cluster"
  exit "$status"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP

mkdir -m 700 "$cluster/key"
mkdir -m 755 "$cluster/munge" "$cluster/log" "$cluster/state" "$cluster/spool"
head -c 1024 /dev/urandom > "$cluster/key/munge.key"
chmod 600 "$cluster/key/munge.key"
setsid "${slurm_env[@]}" "$munged" --foreground --force --key-file="$cluster/key/munge.key" --socket="$cluster/munge/socket" \
  --pid-file="$cluster/munge/munged.pid" --log-file="$cluster/log/munged.log" --seed-file="$cluster/munge/seed" \
  </dev/null >"$cluster/log/munged.out" 2>&1 &
daemons+=($!)

read -r controller_port node_port < <(python3 -c 'import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))')
user=$(id -un)
cat > "$conf" <<CONFIG
ClusterName=magsurvey-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$cluster/munge/socket
PluginDir=$plugins
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/log/slurmctld.log
SlurmdLogFile=$cluster/log/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MailProg=/bin/true
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MinJobAge=300
NodeName=node1 NodeAddr=127.0.0.1 NodeHostname=$(uname -n) CPUs=2 State=UNKNOWN
PartitionName=test Nodes=node1 Default=YES MaxTime=INFINITE State=UP
CONFIG

for attempt in $(seq 1 50); do
  [ -S "$cluster/munge/socket" ] && break
  [ "$attempt" -lt 50 ] || fail "munged did not start"
  sleep 0.1
done
setsid "${slurm_env[@]}" "$slurmctld" -D -i -f "$conf" </dev/null >"$cluster/log/slurmctld.out" 2>&1 &
daemons+=($!)
setsid "${slurm_env[@]}" "$slurmd" -D -f "$conf" -N node1 -d "$slurmstepd" </dev/null >"$cluster/log/slurmd.out" 2>&1 &
daemons+=($!)
for attempt in $(seq 1 100); do
  [ "$(sinfo --noheader --format=%t 2>/dev/null)" = idle ] && break
  [ "$attempt" -lt 100 ] || fail "the node did not come up: $(sinfo 2>&1)"
  sleep 0.2
done

# Submits the script and waits for its array (40 s at most); prints the job id. Fails when a
# task failed and `expected` is "COMPLETED".
submit() {
  local script=$1 expected=$2 job attempt states
  job=$(sbatch --parsable --chdir="$work" --output="$work/task-%a.log" "$script")
  for attempt in $(seq 1 200); do
    [ -n "$(squeue --noheader --jobs="$job" 2>/dev/null)" ] || break
    [ "$attempt" -lt 200 ] || fail "job $job did not end: $(squeue 2>&1)"
    sleep 0.2
  done
  states=$(scontrol show job "$job" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | sort -u | tr '\n' ' ')
  [ "$states" = "$expected " ] || { cat "$work"/task-*.log >&2; fail "job $job: tasks $states, not $expected"; }
  echo "$job"
}

awk -F, 'NR == 1 || $1 <= 1020' "$source/examples/survey-lines.csv" > "$work/lines.csv"
magsurvey=$build/survey/magsurvey
edgefit=$build/edgefit/edgefit
dyke=$build/dyke/dyke
cd "$work"
for folder in local cluster; do
  "$magsurvey" decks lines.csv --out $folder --totf 52000 --inc 65 --dec 3 --windows 200,400,800 -q >/dev/null 2>&1
done
"$magsurvey" run local -q >/dev/null
"$magsurvey" collect local --no-gis --no-pictures -q >/dev/null

# A dyke that fails: its runs leave outcomes, no report, and a task that failed. It tells where
# its standard input comes from.
cat > failing-dyke <<'PROGRAM'
#!/bin/sh
echo "no licence (standard input $(readlink /proc/self/fd/0))" >&2
exit 3
PROGRAM
chmod +x failing-dyke
account="o'brien #1 \"x\""
"$magsurvey" jobs cluster --slurm --runs-per-task 2 --cpus-per-task 1 --account "$account" --partition test --time 5 \
  --edgefit "$edgefit" --dyke failing-dyke > first.sh
grep -q '^#SBATCH --array=0-2$' first.sh || fail "6 runs, 2 a task, are not 3 tasks: $(cat first.sh)"
job=$(submit first.sh FAILED)
scontrol show job "$job" | grep -qF "Account=$account " || fail "the account is not $account: $(scontrol show job "$job")"
for line in 1000 1010 1020; do
  [ -s "cluster/$line-1.edgefit.rep" ] || fail "no report of edgefit on line $line"
  [ ! -e "cluster/$line-1.dyke.rep" ] || fail "a report of the failing dyke on line $line"
  grep -qx 'status 3' "cluster/$line-1.dyke.outcome" || fail "line $line: $(cat "cluster/$line-1.dyke.outcome")"
  grep -qx 'message no licence (standard input /dev/null)' "cluster/$line-1.dyke.outcome" || fail "line $line: $(cat "cluster/$line-1.dyke.outcome")"
done
collected=$("$magsurvey" collect cluster --no-gis --no-pictures -q 2>&1 || true)
grep -qF 'cluster/1000-1.dyke.rep: no report (the run failed: no licence (standard input /dev/null)); left out' <<<"$collected" || fail "collect: $collected"

# What is left, bunched 2 a task on both CPUs of the node.
"$magsurvey" jobs cluster --slurm --runs-per-task 2 --partition test --edgefit "$edgefit" --dyke "$dyke" > second.sh
[ "$(grep '^[0-9]) set -- ' second.sh)" = "0) set -- '1000-1.dyke.rep' '1010-1.dyke.rep' ;;
1) set -- '1020-1.dyke.rep' ;;" ] || fail "the second script is not the 3 dyke runs, 2 a task: $(cat second.sh)"
submit second.sh COMPLETED >/dev/null
"$magsurvey" collect cluster --no-gis --no-pictures -q >/dev/null
cmp local/solutions.csv cluster/solutions.csv
left=$(ls -A cluster | grep '^\.' || true)
[ -z "$left" ] || fail "temporary files left: $left"
notes=$("$magsurvey" jobs cluster --slurm 2>&1 >done.sh)
[ ! -s done.sh ] && grep -q 'every report is complete' <<<"$notes" || fail "a script for a finished survey: $notes"
echo "the job array's table is the local one ($(wc -l < cluster/solutions.csv) rows)"
