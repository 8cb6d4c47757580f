#!/usr/bin/env bash
# The workflow at genome scale, on local cores and through the SLURM profile
# on a one-node cluster of this machine, each run measured job by job and
# their outputs compared.
#   sudo bench/genome_workflow.sh full DIR [RUN...]  the 3.1 Gbp genome and the 10,000-contig assembly
#   sudo bench/genome_workflow.sh small [DIR]        the same shape scaled down (about a minute; CI's form)
# RUN is one of local/genome, local/assembly, slurm/genome, slurm/assembly
# (default all four): the others are left as an earlier run in DIR made
# them, and reported and compared with the new ones.
# As root: it starts the cluster (workflow/cluster/start.sh, under DIR/cluster)
# and stops it at the end.
#
# Two projects, each run twice from an empty results/: with --cores $(nproc)
# and through workflow/profiles/slurm. The projects of the two runs lie in
# sibling directories of the same name (DIR/local/P, DIR/slurm/P) and name
# the same sequence files and programs by absolute paths, so every command
# the outputs record is the same in both.
#   genome:   full: human_like_genome.py, 24 records, 3.10 Gbp, chr1 260 Mbp;
#             small: the same shrunk a thousandfold (3.1 Mbp).
#             ft only (the autoregressive program over 3.1 Gbp is over an
#             hour of the whole machine).
#   assembly: assembly_like.py: full 10,000 contigs, small 100; ft and ar.
# The records under scatter_size are batched; small cuts the two largest
# records into chunks (scatter_size 200 kbp, chunk_size 90 kbp), full
# leaves the workflow's defaults (50 Mbp).
# The programs run through wrappers that time each run with GNU time
# (DIR/bin); with the jobs' Snakemake logs, the rules' benchmark files where
# they have them, and the cluster's completion record, workflow_jobs.py
# reports the jobs by rule, CPU and peak memory, and writes every job to
# DIR/report/*.jobs.tsv.
# Fails when a job fails, when the two runs' outputs differ (bigWigs compared
# by what they hold), or when a record of at least scatter_size positions
# differs from one run of the program over the whole of it.
# Long runs: nice it; the cluster's daemons, and so its jobs, run at the
# niceness it is started with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
mode=${1:-}
case "$mode" in
    full) [ -n "${2:-}" ] || { echo "usage: $0 full DIR [RUN...]" >&2; exit 2; } ;;
    small) ;;
    *) echo "usage: $0 full DIR [RUN...] | $0 small [DIR]" >&2; exit 2 ;;
esac
selected=("${@:3}")
[ "${#selected[@]}" -gt 0 ] || selected=(local/genome local/assembly slurm/genome slurm/assembly)
for one in "${selected[@]}"; do
    case "$one" in local/genome | local/assembly | slurm/genome | slurm/assembly) ;;
        *) echo "$0: $one is none of local/genome, local/assembly, slurm/genome, slurm/assembly" >&2; exit 2 ;;
    esac
done
chosen() { [[ " ${selected[*]} " == *" $1 "* ]]; }
[ "$(id -u)" -eq 0 ] || { echo "$0: must run as root (it starts a SLURM cluster)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "$0: needs GNU time, /usr/bin/time (Debian's time)" >&2; exit 1; }
if [ -n "${2:-}" ]; then
    mkdir -p "$2"
    dir=$(cd "$2" && pwd)
    keep=yes
else
    dir=$(mktemp -d "${TMPDIR:-/tmp}/genome_workflow.XXXXXX")
    keep=no
fi
# munged runs as munge and must reach the cluster's socket in here.
chmod 0755 "$dir"
cluster=""
cleanup() {
    [ -z "$cluster" ] || "$root/workflow/cluster/stop.sh" "$cluster" || true
    [ "$keep" = yes ] || rm -rf "$dir"
}
trap cleanup EXIT

cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
cores=$(nproc)

# The sequence files, seeded, made once and kept in DIR.
inputs=$dir/inputs
mkdir -p "$inputs"
if [ ! -s "$inputs/genome.fa.fai" ]; then
    if [ "$mode" = full ]; then
        /usr/bin/python3 "$here/human_like_genome.py" "$inputs/genome.fa" 2027 --first-length 260000000 --index
    else
        /usr/bin/python3 "$here/human_like_genome.py" "$inputs/genome.fa" 2027 --shrink 1000 --index
    fi
fi
if [ ! -s "$inputs/assembly.fa.fai" ]; then
    contigs=10000
    [ "$mode" = full ] || contigs=100
    /usr/bin/python3 "$here/assembly_like.py" "$inputs/assembly.fa" 2027 --contigs "$contigs" --index >"$inputs/assembly.txt"
fi

# Each program run timed: SLURM job id, wall, user, system, peak KiB, exit
# status and the command, a line appended to $BENCH_RUNS.
mkdir -p "$dir/bin"
for program in ft_spectrogram ar_spectrogram; do
    cat >"$dir/bin/$program" <<EOF
#!/bin/sh
exec /usr/bin/time -a -o "\${BENCH_RUNS:?the bench's wrapper needs BENCH_RUNS}" \\
    -f "\${SLURM_JOB_ID:--} %e %U %S %M %x %C" "$root/build/ci/$program" "\$@"
EOF
    chmod +x "$dir/bin/$program"
done

if [ "$mode" = full ]; then
    # A window of 1024 for the genome: at 128 its viewer alone would be
    # about 38 GB a run (chr21's is 581 MB in 5,734 files).
    genome_analyses="  - {program: ft, window: 1024}"
    genome_extra="threads: 15
mem_mb: 2500
runtime: 240"
    assembly_extra="threads: 7
mem_mb: 4000
runtime: 240"
else
    genome_analyses="  - {program: ft, window: 128}"
    genome_extra="threads: 2
scatter_size: 200000
chunk_size: 90000"
    assembly_extra="threads: 2"
fi

# project NAME FASTA ANALYSES EXTRA: writes DIR/local/NAME and DIR/slurm/NAME.
project() {
    local where
    for where in local slurm; do
        chosen "$where/$1" || continue
        mkdir -p "$dir/$where/$1"
        rm -rf "$dir/$where/$1/results" "$dir/$where/$1/.snakemake"
        printf 'sample\tpath\trecords\n%s\t%s\tall\n' "$1" "$2" >"$dir/$where/$1/samples.tsv"
        cat >"$dir/$where/$1/config.yaml" <<EOF
samples: samples.tsv
analyses:
$3
rows: 256
columns: 1000
period: 3
bin_dir: $dir/bin
$4
EOF
    done
}
project genome "$inputs/genome.fa" "$genome_analyses" "$genome_extra"
project assembly "$inputs/assembly.fa" "  - {program: ft, window: 128}
  - {program: ar, window: 128, order: 10}" "$assembly_extra"

# run PROJECT SNAKEMAKE-OPTIONS...: the whole run, timed, with the load
# average before and after.
run() {
    local project=$1 status=0
    shift
    rm -f "$project/runs.txt"
    : >"$project/runs.txt"
    printf 'load_before\t%s\nstarted\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(date -u +%FT%TZ)" >"$project/run.txt"
    # --drop-metadata: Snakemake's record of each output holds the job's
    # params, and a batch job's params name all its files, so a batch of N
    # records writes N records of N names each: 2.7 GB for 1,000 contigs,
    # hundreds of GB for 10,000.
    # Timed by GNU time, so that the watch below adds nothing to it.
    BENCH_RUNS=$project/runs.txt /usr/bin/time -f %e -o "$project/wall.txt" \
        /usr/bin/snakemake -s "$root/workflow/Snakefile" --directory "$project" \
        --drop-metadata "$@" all >"$project/snakemake.log" 2>&1 &
    local snakemake=$! free
    # The disk is shared: a run that would fill it is stopped first.
    while kill -0 "$snakemake" 2>/dev/null; do
        free=$(df -k --output=avail "$project" | tail -n 1)
        if [ "$free" -lt $((15 * 1024 * 1024)) ]; then
            echo "$0: under 15 GB left on the disk; stopping the run in $project" >&2
            # Snakemake (GNU time's child) cancels its jobs on TERM.
            kill $(ps -o pid= --ppid "$snakemake") 2>/dev/null || true
            break
        fi
        sleep 5
    done
    wait "$snakemake" || status=$?
    printf 'load_after\t%s\nwall_s\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(tail -n 1 "$project/wall.txt")" \
        >>"$project/run.txt"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$project/snakemake.log" >&2
        echo "$0: the run in $project failed" >&2
        exit 1
    fi
    echo "$(basename "$(dirname "$project")") $(basename "$project"): $(sed -n 's/^wall_s\t//p' "$project/run.txt") s"
}

echo "$(date -u +%FT%TZ) $(uname -n), $cores cores; genome $(awk '{ n += $2 } END { printf "%.0f", n }' "$inputs/genome.fa.fai") bp in $(wc -l <"$inputs/genome.fa.fai") records; assembly: $(cat "$inputs/assembly.txt")"
for name in genome assembly; do
    ! chosen "local/$name" || run "$dir/local/$name" --cores "$cores"
done

cluster=$dir/cluster
"$root/workflow/cluster/start.sh" "$cluster" >/dev/null
export SLURM_CONF=$cluster/slurm.conf
for name in genome assembly; do
    # An absolute profile: Snakemake finds status.sh from it after --directory.
    ! chosen "slurm/$name" ||
        run "$dir/slurm/$name" --profile "$root/workflow/profiles/slurm" --latency-wait 5
done

reports=()
for name in genome assembly; do
    reports+=("$name-local=$dir/local/$name" "$name-slurm=$dir/slurm/$name:$cluster/jobcomp.txt")
done
/usr/bin/python3 "$here/workflow_jobs.py" report "$dir/report" "${reports[@]}"
echo
status=0
for name in genome assembly; do
    /usr/bin/python3 "$here/workflow_jobs.py" compare "$dir/local/$name" "$dir/slurm/$name" || status=1
    /usr/bin/python3 "$here/workflow_jobs.py" whole "$dir/slurm/$name" || status=1
done
[ "$status" -eq 0 ] || { echo "$0: the outputs differ (above)" >&2; exit 1; }
echo "the SLURM runs' outputs equal the local runs'; every record of at least scatter_size and every genome bigWig equal one run over the whole"
