#!/usr/bin/env bash
# Times the Snakemake workflow on many synthetic genomes.
#   bench/workflow_bench.sh [cores] [GENOMES]       100 genomes of 1 Mbp with 1, 2 and all cores
#   sudo bench/workflow_bench.sh cluster [GENOMES]  100 genomes of 1 Mbp on all cores and through
#                                                   the one-node SLURM cluster
#   bench/workflow_bench.sh scale [GENOMES]         1000 genomes of 1-5 Mbp and a 300-contig
#                                                   assembly with records: all
# cores and cluster: each genome is its own sample drawn by both programs
# (window 128, AR order 10, 256 rows, 1000 columns, period 3), each run from
# an empty results/; the outputs of the runs are checked to be identical.
# cores: with --cores 1, 2 and $(nproc), one after the other.
# cluster: on all local cores, then through workflow/profiles/slurm on a
# one-node cluster of this machine (workflow/cluster/start.sh, started and
# stopped here).
# scale: one ft analysis on all cores; the programs are run through a
# wrapper that records each run's wall time, so Snakemake's own time per job
# can be told from theirs.
# The genomes are seeded, so every run draws the same pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
# A bare number is the genomes of the cores bench.
case "${1:-}" in [0-9]*) set -- cores "$@" ;; esac
mode=${1:-cores}
root=$(pwd)
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/workflow_bench.XXXXXX")
# The cluster lives in here, and munged runs as munge.
chmod 0755 "$scratch"
cluster=""
cleanup() {
    [ -z "$cluster" ] || workflow/cluster/stop.sh "$cluster"
    rm -rf "$scratch"
}
trap cleanup EXIT
cores=$(nproc)

# Seeded genomes, written fast: numpy's generator, bases uniform but for a
# period-3 bias in every other 10 kbp stretch.
make_genomes() {
    /usr/bin/python3 - "$scratch" "$@" <<'EOF'
import os, sys
import numpy
scratch, count, low, high, contigs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
os.makedirs(os.path.join(scratch, "genomes"), exist_ok=True)
letters = numpy.frombuffer(b"ACGT", dtype=numpy.uint8)

def sequence(rng, n):
    s = letters[rng.integers(0, 4, n)]
    for start in range(10000, n, 20000):
        s[start:start + 10000:3] = ord("G")
    return s

def write(path, records):
    with open(path, "wb") as out:
        for name, s in records:
            out.write(b">" + name.encode() + b"\n")
            lines = s[: len(s) // 80 * 80].reshape(-1, 80)
            body = numpy.hstack([lines, numpy.full((len(lines), 1), 10, dtype=numpy.uint8)])
            out.write(body.tobytes())
            if len(s) % 80:
                out.write(s[len(s) // 80 * 80:].tobytes() + b"\n")

with open(os.path.join(scratch, "samples.tsv"), "w") as sheet:
    sheet.write("sample\tpath\trecords\n")
    total = 0
    for i in range(count):
        rng = numpy.random.default_rng(i)
        n = int(rng.integers(low, high + 1))
        total += n
        name = f"g{i:04d}"
        write(os.path.join(scratch, "genomes", name + ".fa"), [(name, sequence(rng, n))])
        sheet.write(f"{name}\tgenomes/{name}.fa\tfirst\n")
    if contigs:
        rng = numpy.random.default_rng(10**6)
        records = [(f"contig{j:03d}", sequence(rng, int(rng.integers(2000, 40001)))) for j in range(contigs)]
        total += sum(len(s) for _, s in records)
        write(os.path.join(scratch, "genomes", "assembly.fa"), records)
        sheet.write("assembly\tgenomes/assembly.fa\tall\n")
print(f"{count} genomes{f' and {contigs} contigs' if contigs else ''}, {total / 1e6:.0f} Mbp")
EOF
}

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

case "$mode" in
cores | cluster)
    genomes=${2:-100}
    make_genomes "$genomes" 1000000 1000000 0
    cat >"$scratch/config.yaml" <<EOF
samples: samples.tsv
analyses:
  - {program: ft, window: 128}
  - {program: ar, window: 128, order: 10}
rows: 256
columns: 1000
period: 3
bin_dir: $root/build/ci
EOF
    run() {
        rm -rf "$scratch/results" "$scratch/.snakemake"
        local start end
        start=$(date +%s%N)
        /usr/bin/snakemake -s workflow/Snakefile --directory "$scratch" --quiet "$@" all \
            >"$scratch/run.log" 2>&1 || { tail -40 "$scratch/run.log" >&2; exit 1; }
        end=$(date +%s%N)
        seconds "$start" "$end"
    }
    outputs() { (cd "$scratch/results" && find . -name '*.png' -o -name '*.npz' -o -name '*.svg' | sort | xargs md5sum) >"$scratch/$1.md5"; }
    if [ "$mode" = cores ]; then
        declare -A wall
        for n in 1 2 "$cores"; do
            wall[$n]=$(run --cores "$n")
            outputs "cores_$n"
            cmp -s "$scratch/cores_1.md5" "$scratch/cores_$n.md5" ||
                { echo "the outputs with $n cores differ from those with 1" >&2; exit 1; }
        done
        jobs=$(find "$scratch/results/logs" -name '*.log' | wc -l)
        echo "$genomes genomes of 1 Mbp, ft and ar: $jobs jobs and the page; $cores cores on $(uname -n)"
        echo "| cores | wall s | jobs per s | speed-up over 1 core |"
        echo "|---|---|---|---|"
        for n in 1 2 "$cores"; do
            awk -v c="$n" -v t="${wall[$n]}" -v t1="${wall[1]}" -v j="$jobs" \
                'BEGIN { printf "| %s | %.1f | %.1f | %.2fx |\n", c, t, j / t, t1 / t }'
        done
        echo "outputs identical in all three runs"
        exit 0
    fi
    local_wall=$(run --cores "$cores")
    outputs local
    jobs=$(find "$scratch/results/logs" -name '*.log' | wc -l)
    cluster="$scratch/cluster"
    workflow/cluster/start.sh "$cluster" >/dev/null
    export SLURM_CONF=$cluster/slurm.conf
    # As many jobs queued at once as the profile allows; the node runs as
    # many as its cores hold.
    # An absolute profile: Snakemake finds status.sh from it after --directory.
    slurm_wall=$(run --profile "$root/workflow/profiles/slurm" --latency-wait 5)
    outputs slurm
    cmp -s "$scratch/local.md5" "$scratch/slurm.md5" || { echo "the cluster run's outputs differ" >&2; exit 1; }
    echo "$genomes genomes of 1 Mbp, ft and ar: $jobs jobs and the page; $cores cores on $(uname -n)"
    echo "| run | wall s | jobs per s |"
    echo "|---|---|---|"
    for pair in "local --cores $cores:$local_wall" "one-node SLURM cluster:$slurm_wall"; do
        awk -v n="${pair%%:*}" -v t="${pair##*:}" -v j="$jobs" 'BEGIN { printf "| %s | %.1f | %.1f |\n", n, t, j / t }'
    done
    awk -v a="$local_wall" -v b="$slurm_wall" -v j="$jobs" \
        'BEGIN { printf "the cluster costs %.0f ms of wall time a job more than local cores\n", (b - a) / j * 1000 }'
    echo "outputs identical in both runs"
    ;;
scale)
    genomes=${2:-1000}
    made=$(make_genomes "$genomes" 1000000 5000000 300)
    mkdir -p "$scratch/bin"
    for program in ft_spectrogram ar_spectrogram; do
        cat >"$scratch/bin/$program" <<EOF
#!/usr/bin/env bash
start=\$(date +%s%N)
"$root/build/ci/$program" "\$@"
status=\$?
echo "\$start \$(date +%s%N)" >>"$scratch/times.\$\$"
exit \$status
EOF
        chmod +x "$scratch/bin/$program"
    done
    cat >"$scratch/config.yaml" <<EOF
samples: samples.tsv
analyses:
  - {program: ft, window: 128}
rows: 256
columns: 1000
period: 3
bin_dir: $scratch/bin
EOF
    start=$(date +%s%N)
    /usr/bin/snakemake -s workflow/Snakefile --directory "$scratch" --cores "$cores" --quiet all \
        >"$scratch/run.log" 2>&1 || { tail -50 "$scratch/run.log"; exit 1; }
    end=$(date +%s%N)
    # The DAG alone: a dry run of the finished project.
    dry_start=$(date +%s%N)
    /usr/bin/snakemake -s workflow/Snakefile --directory "$scratch" --cores "$cores" --dry-run --quiet all >/dev/null 2>&1
    dry_end=$(date +%s%N)
    wall=$(seconds "$start" "$end")
    jobs=$(find "$scratch/results/logs" -name '*.log' | wc -l)
    programs=$(cat "$scratch"/times.* | awk '{ s += $2 - $1 } END { printf "%.1f", s / 1e9 }')
    runs=$(cat "$scratch"/times.* | wc -l)
    echo "$made; records: all on the assembly; one ft analysis (window 128, 256 x 1000); $cores cores on $(uname -n)"
    echo "| | value |"
    echo "|---|---|"
    echo "| jobs (analyses, figures; and the page) | $jobs and 1 |"
    echo "| wall s | $wall |"
    awk -v j="$jobs" -v t="$wall" 'BEGIN { printf "| jobs per s | %.1f |\n", j / t }'
    echo "| program runs, their wall time summed, s | $runs, $programs |"
    awk -v p="$programs" -v c="$cores" 'BEGIN { printf "| the programs alone on %d cores, s (sum / cores) | %.1f |\n", c, p / c }'
    awk -v t="$wall" -v p="$programs" -v c="$cores" -v j="$jobs" \
        'BEGIN { printf "| Snakemake per job, ms ((wall - sum / cores) / jobs) | %.1f |\n", (t - p / c) / j * 1000 }'
    echo "| dry run of the finished project (DAG, no jobs), s | $(seconds "$dry_start" "$dry_end") |"
    ;;
*)
    echo "usage: $0 [cores|cluster|scale] [GENOMES]" >&2
    exit 2
    ;;
esac
