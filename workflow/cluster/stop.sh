#!/usr/bin/env bash
# Stops the cluster workflow/cluster/start.sh started in DIR (default
# /tmp/dnaspec-slurm): slurmd, slurmctld and munged, each by its own pid file,
# and waits for each to exit. Any other process is left alone; DIR is kept
# (its state, logs and completion record) for a later start or a look.
#   sudo workflow/cluster/stop.sh [DIR]
set -euo pipefail
dir=${1:-/tmp/dnaspec-slurm}
status=0
for pidfile in "$dir/slurmd.pid" "$dir/slurmctld.pid" "$dir/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "cluster/stop.sh: $(basename "$pidfile" .pid) (pid $pid) still runs after 10 s" >&2
            status=1
            continue
        fi
    fi
    rm -f "$pidfile"
done
exit $status
