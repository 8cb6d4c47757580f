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
# Ports: SLURM_PORT (slurmctld's) and SLURMD_PORT (slurmd's) when given,
# else the first free ones from SLURM's own 6817 up, so that the cluster
# starts beside another SLURM on the machine; a cluster already running in
# DIR keeps the ports it runs on.
# Exits non-zero, saying why in one line, when a port asked for is taken
# (naming it, and what holds it where that can be seen), a daemon will not
# start or the node does not come up.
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

mkdir -p "$dir"/{state,spool,log,munge}
dir=$(cd "$dir" && pwd)
conf=$dir/slurm.conf

running() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# The TCP ports something on this machine listens on or has bound, one a
# line, each with the socket's inode: read from /proc, so that nothing
# beyond the kernel is needed (states 0A listening, 07 bound, unconnected).
taken_ports() {
    local file _ local_address state inode
    for file in /proc/net/tcp /proc/net/tcp6; do
        [ -r "$file" ] || continue
        while read -r _ local_address _ state _ _ _ _ _ inode _; do
            if [[ $state == 0A || $state == 07 ]] && [ "${local_address##*:}" != 0000 ]; then
                echo "$((16#${local_address##*:})) $inode"
            fi
        done < <(tail -n +2 "$file")
    done
    return 0
}
is_taken() { [[ $'\n'$(taken_ports) == *$'\n'"$1 "* ]]; }
# " by NAME (pid N)" for the process holding port $1, where /proc shows it.
holder() {
    local line inode="" fd
    while read -r line; do
        [ "${line%% *}" = "$1" ] && [ "${line#* }" != 0 ] && { inode=${line#* }; break; }
    done <<<"$(taken_ports)"
    [ -n "$inode" ] || return 0
    for fd in /proc/[0-9]*/fd/*; do
        if [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ]; then
            fd=${fd%/fd/*}
            echo " by $(cat "$fd/comm" 2>/dev/null) (pid ${fd#/proc/})"
            return 0
        fi
    done
    return 0
}
# The port a conf file in DIR names for key ($1), if any.
conf_port() { [ ! -f "$conf" ] || sed -n "s/^$1=\([0-9]*\)$/\1/p" "$conf"; }
# A port asked for in variable $1 (for the daemon's $2), checked.
asked_port() {
    local value=${!1}
    [[ $value =~ ^[0-9]+$ ]] && [ "$value" -ge 1 ] && [ "$value" -le 65535 ] ||
        fail "$1 is '$value', not a port number from 1 to 65535"
    is_taken "$value" && fail "port $value ($2, from $1) is taken$(holder "$value"): stop what holds it, or ask for another port"
    echo "$value"
}
# The first free port from $1 up, other than $2.
free_port() {
    local port=$1
    while [ "$port" -le 65535 ]; do
        [ "$port" != "$2" ] && ! is_taken "$port" && { echo "$port"; return 0; }
        port=$((port + 1))
    done
    fail "no free TCP port from $1 up"
}

if running "$dir/slurmctld.pid" || running "$dir/slurmd.pid"; then
    # Its daemons hold their ports: the configuration they run on is kept.
    port=$(conf_port SlurmctldPort)
    slurmd_port=$(conf_port SlurmdPort)
    [ -n "$port" ] && [ -n "$slurmd_port" ] || fail "daemons run in $dir but $conf names no ports; stop them with $here/stop.sh $dir"
    kept() {
        [ -z "${!1:-}" ] || [ "${!1}" = "$2" ] ||
            fail "the cluster in $dir already runs on port $2, not $1=${!1}; stop it with $here/stop.sh $dir first"
    }
    kept SLURM_PORT "$port"
    kept SLURMD_PORT "$slurmd_port"
else
    if [ -n "${SLURM_PORT:-}" ]; then port=$(asked_port SLURM_PORT SlurmctldPort); else port=$(free_port 6817 ""); fi
    if [ -n "${SLURMD_PORT:-}" ]; then
        slurmd_port=$(asked_port SLURMD_PORT SlurmdPort)
        [ "$slurmd_port" != "$port" ] || fail "SLURMD_PORT and slurmctld's port are both $port: they need two ports"
    else
        slurmd_port=$(free_port $((port + 1)) "$port")
    fi
fi
# munged runs as munge and every client must reach its socket in here.
chmod 0755 "$dir"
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
SlurmdPort=$slurmd_port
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
            echo "one-node SLURM cluster up: node $node, $cpus CPUs, ${memory} MB, state $state, ports $port (slurmctld) and $slurmd_port (slurmd)"
            echo "export SLURM_CONF=$conf"
            exit 0 ;;
    esac
    sleep 1
done
# slurmd registers as down when it restarts after a crash; ReturnToService=2
# brings it back, but an earlier drain needs lifting by hand.
fail "node $node is not idle after 60 s (sinfo says '${state:-nothing}'); see $dir/log/ ($here/stop.sh $dir stops the daemons)"
