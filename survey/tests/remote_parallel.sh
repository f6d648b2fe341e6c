#!/usr/bin/env bash
# A small survey run through GNU parallel over ssh to an OpenSSH server started here on
# 127.0.0.1 (a throw-away port, generated keys, its own configuration, stopped at the end), with
# the decks transferred and the reports returned; the collected table must equal a local run's
# byte for byte.
#   remote_parallel.sh BUILD_DIR SOURCE_DIR WORK_DIR TOOLS_DIR
# sshd and parallel are taken from TOOLS_DIR/openssh-server and TOOLS_DIR/parallel, where
# `tools/setup --tests` unpacks them, else from the system. The server runs as the user running
# the test and lets only that user in. As root, sshd's privilege separation needs a user sshd and
# the folder /run/sshd: where the system has no such user, the server runs in a mount namespace
# of its own whose /etc/passwd names one and whose /run is empty, so nothing stays behind.
# Exits 77 (skipped) when sshd, parallel or rsync is missing, or when, as root, neither the user
# sshd nor a private mount namespace is there.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$3
tools=$4
[ ! -d "$tools" ] || tools=$(cd "$tools" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
found() {
  local unpacked=$1 name=$2
  if [ -x "$unpacked" ]; then echo "$unpacked"; return; fi
  command -v "$name" || { [ ! -x "/usr/sbin/$name" ] || echo "/usr/sbin/$name"; }
}
sshd=$(found "$tools/openssh-server/usr/sbin/sshd" sshd)
[ -n "$sshd" ] || skip "no sshd (tools/setup --tests unpacks it)"
parallel=$(found "$tools/parallel/usr/bin/parallel" parallel)
[ -n "$parallel" ] || skip "no GNU parallel (tools/setup --tests unpacks it)"
command -v rsync >/dev/null || skip "no rsync (package rsync)"
user=$(id -un)

private_namespace=0
if [ "$(id -u)" -eq 0 ] && ! getent passwd sshd >/dev/null; then
  unshare --mount --propagation private true 2>/dev/null ||
    skip "as root sshd needs the user sshd or a private mount namespace (unshare --mount)"
  private_namespace=1
fi

rm -rf "$work"
mkdir -p "$work/ssh" "$work/remote-home"
work=$(cd "$work" && pwd)
cd "$work"

ssh-keygen -q -t ed25519 -N '' -f ssh/host_key
ssh-keygen -q -t ed25519 -N '' -f ssh/user_key
cp ssh/user_key.pub ssh/authorized_keys
chmod 600 ssh/authorized_keys

# A free port on the loopback, asked from the kernel.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > ssh/sshd_config <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/ssh/host_key
AuthorizedKeysFile $work/ssh/authorized_keys
AllowUsers $user
PidFile $work/ssh/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PrintLastLog no
Subsystem sftp internal-sftp
MaxSessions 20
MaxStartups 20
CONFIG

created_run_sshd=0
if [ "$private_namespace" -eq 1 ]; then
  { cat /etc/passwd; echo 'sshd:x:65534:65534::/run/sshd:/usr/sbin/nologin'; } > ssh/passwd
  unshare --mount --propagation private -- sh -c 'mount --bind "$1/passwd" /etc/passwd &&
      mount -t tmpfs -o mode=755 sshd-run /run && mkdir /run/sshd &&
      exec "$2" -f "$1/sshd_config" -D -e' sh "$work/ssh" "$sshd" 2> ssh/sshd.log &
else
  if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
    mkdir -m 755 /run/sshd
    created_run_sshd=1
  fi
  "$sshd" -f ssh/sshd_config -D -e 2> ssh/sshd.log &
fi
sshd_pid=$!
stop_sshd() {
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  [ "$created_run_sshd" -eq 0 ] || rmdir /run/sshd 2>/dev/null || true
}
trap stop_sshd EXIT

ssh_command="ssh -i $work/ssh/user_key -p $port -o StrictHostKeyChecking=no -o UserKnownHostsFile=$work/ssh/known_hosts -o BatchMode=yes -o LogLevel=ERROR"
for attempt in $(seq 1 50); do
  if $ssh_command "$user@127.0.0.1" true 2>/dev/null; then break; fi
  [ "$attempt" -lt 50 ] || { cat ssh/sshd.log; echo "sshd did not answer"; exit 1; }
  sleep 0.1
done

python3 "$source/tools/make_survey_lines.py" --magforward "$build/forward/magforward" --lines 4 --length 2000 \
  --step 10 data.csv
magsurvey=$build/survey/magsurvey
for folder in local remote; do
  "$magsurvey" decks data.csv --out $folder --totf 52000 --inc 65 --dec 3 --windows 200,400 --crs EPSG:32633 -q >/dev/null
done

"$magsurvey" run local -q >/dev/null
"$magsurvey" collect local --no-gis >/dev/null

# The remote side works in a folder of its own, so that --cleanup cannot touch the local files.
"$magsurvey" jobs remote --edgefit "$build/edgefit/edgefit" --dyke "$build/dyke/dyke" |
  HOME=$work "$parallel" --jobs 4 --colsep '\t' --ssh "$ssh_command" --sshlogin "$user@127.0.0.1" --workdir "$work/remote-home" \
    --transferfile {1} --return {2} --cleanup {3}
"$magsurvey" collect remote --no-gis >/dev/null

cmp local/solutions.csv remote/solutions.csv
[ "$(ls -A remote-home/remote 2>/dev/null | wc -l)" -eq 0 ] || { echo "files left on the remote side"; ls -A remote-home/remote; exit 1; }
rows=$(wc -l < remote/solutions.csv)
[ "$rows" -gt 100 ] || { echo "only $rows rows"; exit 1; }
echo "remote and local tables are the same ($rows rows)"
