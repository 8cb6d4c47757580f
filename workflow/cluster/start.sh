#!/usr/bin/env bash
# Starts a one-node SLURM cluster on this machine, from Debian's munge and
# slurm-wlm, for trying the workflow's SLURM profile for real:
#   sudo workflow/cluster/start.sh [DIR]        (default /tmp/dnaspec-slurm)
#   export SLURM_CONF=DIR/slurm.conf            (what sbatch, sinfo, ... read)
#   sudo workflow/cluster/stop.sh [DIR]
# Everything it makes is under DIR: slurm.conf, its own munge key and socket,
# the daemons' state, spool, logs and pid files, and the job completion
# record. It leaves /etc/slurm and the system's munged alone.
# DIR and the directories above it must be open to the munge user.
# SLURM_MIN_JOB_AGE (seconds, default SLURM's 300) is how long the controller
# keeps a finished job; the workflow's check makes it short so that it sees
# status.sh answer for jobs the controller has forgotten.
# Exits non-zero, saying why, when a daemon will not start or the node does
# not come up.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-/tmp/dnaspec-slurm}
fail() { echo "cluster/start.sh: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (slurmd starts jobs as their users)"
for program in munged slurmctld slurmd sinfo scontrol; do
    command -v "$program" >/dev/null ||
        fail "no $program: install Debian's munge and slurm-wlm (apt-get install munge slurm-wlm)"
done
id munge >/dev/null 2>&1 || fail "no munge user (Debian's munge package makes it)"

node=$(hostname -s)
cpus=$(nproc)
# A tenth under what the machine has, so slurmd never finds less memory than
# the configuration claims and drains the node.
memory=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 * 0.9 }' /proc/meminfo)
min_job_age=${SLURM_MIN_JOB_AGE:-300}
port=${SLURM_PORT:-6817}

mkdir -p "$dir"/{state,spool,log,munge}
dir=$(cd "$dir" && pwd)
# munged runs as munge and every client must reach its socket in here.
chmod 0755 "$dir"
conf=$dir/slurm.conf
export SLURM_CONF=$conf

# munged refuses a key or a socket directory that others could write, and a
# socket directory that others cannot enter (every client talks to it).
chown munge:munge "$dir/munge"
chmod 0755 "$dir/munge"
if [ ! -s "$dir/munge/munge.key" ]; then
    # A fresh 1024-byte key, readable only by munge: the daemons on this node
    # are the only ones that need it.
    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
fi
chown munge:munge "$dir/munge/munge.key"
chmod 0400 "$dir/munge/munge.key"

cat >"$conf" <<EOF
# One-node cluster made by workflow/cluster/start.sh; every path under $dir.
ClusterName=dnaspec
SlurmctldHost=$node
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
MpiDefault=none
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
# No cgroups: jobs are found by their process tree, and nothing confines them.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
# No accounting database: sacct has nothing to say, so a finished job is
# known from the controller for MinJobAge seconds and from the completion
# record after that.
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/filetxt
JobCompLoc=$dir/jobcomp.txt
MinJobAge=$min_job_age
# Cores and memory are what jobs ask for (--cpus-per-task, --mem).
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
ReturnToService=2
NodeName=$node CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
chmod 0644 "$conf"

running() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

if ! running "$dir/munge/munged.pid"; then
    runuser -u munge -- munged \
        --socket="$dir/munge/munge.socket" \
        --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" \
        --log-file="$dir/munge/munged.log" \
        --seed-file="$dir/munge/munged.seed" ||
        fail "munged would not start: $(tail -n 3 "$dir/munge/munged.log" 2>/dev/null)"
fi
munge --socket="$dir/munge/munge.socket" -n </dev/null |
    unmunge --socket="$dir/munge/munge.socket" >/dev/null 2>&1 ||
    fail "munged runs but does not decode its own credentials"

# -f: this file, not /etc/slurm/slurm.conf. Each daemon forks into the
# background and writes its pid file.
if ! running "$dir/slurmctld.pid"; then
    slurmctld -f "$conf" ||
        fail "slurmctld would not start: $(tail -n 3 "$dir/log/slurmctld.log" 2>/dev/null)"
fi
if ! running "$dir/slurmd.pid"; then
    slurmd -f "$conf" ||
        fail "slurmd would not start: $(tail -n 3 "$dir/log/slurmd.log" 2>/dev/null)"
fi

# Up when the controller answers and the node is idle (or already busy).
for _ in $(seq 60); do
    state=$(sinfo -h -n "$node" -o '%T' 2>/dev/null || true)
    case "$state" in
        idle | mixed | allocated)
            echo "one-node SLURM cluster up: node $node, $cpus CPUs, ${memory} MB, state $state"
            echo "export SLURM_CONF=$conf"
            exit 0 ;;
    esac
    sleep 1
done
# slurmd registers as down when it restarts after a crash; ReturnToService=2
# brings it back, but an earlier drain needs lifting by hand.
fail "node $node is not idle after 60 s (sinfo says '${state:-nothing}'); see $dir/log/ ($here/stop.sh $dir stops the daemons)"
