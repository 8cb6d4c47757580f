#!/usr/bin/env bash
# Tells Snakemake how SLURM job $1 stands: success, running or failed.
# sbatch --parsable prints "jobid" or "jobid;cluster".
id="${1%%;*}"
state=$(sacct -n -X -P -j "$id" -o State 2>/dev/null | head -n 1)
if [ -z "$state" ]; then
    # Not yet in the accounting database: ask the controller.
    state=$(scontrol show job "$id" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
fi
case "$state" in
    COMPLETED) echo success ;;
    "" | PENDING | CONFIGURING | RUNNING | COMPLETING | REQUEUED | RESIZING | SUSPENDED | STAGE_OUT) echo running ;;
    *) echo failed ;;
esac
