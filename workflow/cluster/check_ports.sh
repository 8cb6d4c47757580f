#!/usr/bin/env bash
# Checks that start.sh gets along with other programs holding ports:
#   - a port asked for (SLURM_PORT, SLURMD_PORT) that something listens on,
#     or a value that is no port, is refused at once in one line naming it,
#     before any daemon starts;
#   - with SLURM's default ports taken, the cluster comes up on free ones
#     (and on the one asked for, where one is), answers sinfo, and a second
#     start on the running cluster keeps its ports.
# Needs what start.sh needs (root, munge, slurm-wlm) and Debian's python3
# for the listeners.
#   sudo workflow/cluster/check_ports.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d /tmp/dnaspec-ports.XXXXXX)
chmod 0755 "$scratch"
listeners=()
cleanup() {
    "$here/stop.sh" "$scratch/cluster" >/dev/null 2>&1 || true
    for pid in "${listeners[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# listen PORT: a process listening on PORT (0: a port the kernel picks) for
# as long as the check runs; sets listening to the port, or to nothing when
# PORT is taken already.
listen() {
    local file=$scratch/listener.${#listeners[@]}
    /usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
try:
    s.bind(("0.0.0.0", int(sys.argv[1])))
except OSError:
    print("taken", flush=True)
    sys.exit(0)
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(3600)' "$1" >"$file" &
    listeners+=($!)
    for _ in $(seq 100); do
        [ -s "$file" ] && break
        sleep 0.05
    done
    listening=$(cat "$file")
    [ "$listening" != taken ] || listening=""
}

listen 0
held=$listening
[ -n "$held" ] || fail "no listener could be started"

# variable|value|what the one line must name
for case in "SLURM_PORT|$held|port $held (SlurmctldPort, from SLURM_PORT) is taken by python3" \
            "SLURMD_PORT|$held|port $held (SlurmdPort, from SLURMD_PORT) is taken by python3" \
            "SLURM_PORT|6817x|SLURM_PORT is '6817x', not a port number" \
            "SLURMD_PORT|70000|SLURMD_PORT is '70000', not a port number" \
            "SLURM_PORT|0|SLURM_PORT is '0', not a port number"; do
    IFS='|' read -r variable value want <<<"$case"
    dir=$scratch/refused
    rm -rf "$dir"
    status=0
    env "$variable=$value" "$here/start.sh" "$dir" >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -eq 1 ] || fail "start.sh with $variable=$value exits $status, not 1"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -qF "cluster/start.sh: $want" "$scratch/err" ||
        fail "start.sh with $variable=$value says '$(cat "$scratch/err")', not one line with '$want'"
    [ ! -s "$scratch/out" ] || fail "start.sh with $variable=$value printed '$(cat "$scratch/out")'"
    for pidfile in "$dir/munge/munged.pid" "$dir/slurmctld.pid" "$dir/slurmd.pid"; do
        [ ! -e "$pidfile" ] || fail "start.sh with $variable=$value started a daemon ($pidfile)"
    done
done
echo "start.sh refuses a port taken or malformed in one line naming it, starting nothing"

# SLURM's default ports held (unless something holds them already), and a
# free port asked for slurmd: one the kernel picked, let go again.
listen 6817
listen 6818
listen 0
asked=$listening
kill "${listeners[-1]}"
wait "${listeners[-1]}" 2>/dev/null || true
dir=$scratch/cluster
SLURM_MIN_JOB_AGE=10 SLURMD_PORT=$asked "$here/start.sh" "$dir" >"$scratch/out" ||
    fail "start.sh beside taken ports failed: $(cat "$scratch/out")"
setting() { sed -n "s/^$1=//p" "$dir/slurm.conf"; }
ctld=$(setting SlurmctldPort)
slurmd=$(setting SlurmdPort)
case "$ctld" in 6817 | 6818 | "$asked" | "") fail "slurmctld got port '$ctld', one that is taken or asked for slurmd" ;; esac
[ "$slurmd" = "$asked" ] || fail "slurmd got port $slurmd, not the $asked asked for"
state=$(SLURM_CONF=$dir/slurm.conf sinfo -h -o '%T') || fail "sinfo gets no answer from the cluster on port $ctld"
[ "$state" = idle ] || fail "the node is '$state', not idle"
grep -qF "ports $ctld (slurmctld) and $slurmd (slurmd)" "$scratch/out" ||
    fail "start.sh does not say the ports it chose: $(cat "$scratch/out")"
SLURMD_PORT=$asked "$here/start.sh" "$dir" >"$scratch/out" ||
    fail "a second start.sh on the running cluster failed: $(cat "$scratch/out")"
[ "$(setting SlurmctldPort) $(setting SlurmdPort)" = "$ctld $slurmd" ] ||
    fail "a second start.sh moved the cluster from ports $ctld $slurmd to $(setting SlurmctldPort) $(setting SlurmdPort)"
echo "start.sh brings the cluster up beside SLURM's default ports taken, on $ctld and the $slurmd asked for, and keeps them on a second start"
