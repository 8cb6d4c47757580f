#!/usr/bin/env bash
# Tells Snakemake how SLURM job $1 stands: success, running or failed.
# sbatch --parsable prints "jobid" or "jobid;cluster".
# Asked in turn: the accounting database (sacct), where the cluster keeps one;
# the controller (scontrol), which keeps a finished job for MinJobAge seconds
# only; and, for a job the controller has forgotten, the job completion
# record where the cluster writes one to a file (JobCompType=jobcomp/filetxt).
# A job none of them knows is failed, never running: waiting for it would
# wait forever.
id="${1%%;*}"

completion_state() {
    local config location
    config=$(scontrol show config 2>/dev/null) || return 0
    grep -Eq '^JobCompType *= *jobcomp/filetxt' <<<"$config" || return 0
    location=$(sed -n 's/^JobCompLoc *= *//p' <<<"$config")
    [ -r "$location" ] || return 0
    # The last record of the id: ids start again when a cluster's state is lost.
    awk -v id="JobId=$1" '$1 == id { for (i = 2; i <= NF; i++) if ($i ~ /^JobState=/) s = substr($i, 10) }
                          END { print s }' "$location"
}

state=$(sacct -n -X -P -j "$id" -o State 2>/dev/null | head -n 1)
if [ -z "$state" ]; then
    if reply=$(scontrol show job "$id" 2>&1); then
        state=$(sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' <<<"$reply" | head -n 1)
    elif grep -q 'Invalid job id' <<<"$reply"; then
        state=$(completion_state "$id")
        [ -n "$state" ] ||
            echo "status.sh: SLURM job $id is neither known to the controller nor in a job completion record" >&2
    else
        # No answer from the controller (busy, restarting): ask again later.
        echo running
        exit 0
    fi
fi
case "$state" in
    COMPLETED) echo success ;;
    PENDING | CONFIGURING | RUNNING | COMPLETING | REQUEUED | RESIZING | SUSPENDED | STAGE_OUT) echo running ;;
    *) echo failed ;;
esac
