#!/usr/bin/env bash
# Times the Snakemake workflow on many synthetic genomes with 1 core, 2 cores
# and every core, one after the other in one run, each from an empty results/.
#   bench/workflow_bench.sh [GENOMES [BASES]]     (default 100 genomes of 1 Mbp)
# Each genome is its own sample drawn by both programs (window 128, AR order
# 10, 256 rows, 1000 columns, period 3): 2 x GENOMES jobs and the page.
# The genomes are seeded, so every run draws the same pictures; the pictures of
# the three runs are checked to be identical.
set -euo pipefail
cd "$(dirname "$0")/.."
genomes=${1:-100}
bases=${2:-1000000}
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
root=$(pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/workflow_bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 - "$scratch" "$genomes" "$bases" <<'EOF'
import os, random, sys
scratch, genomes, bases = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(os.path.join(scratch, "genomes"))
with open(os.path.join(scratch, "samples.tsv"), "w") as sheet:
    sheet.write("sample\tpath\n")
    for i in range(genomes):
        rng = random.Random(i)
        # Uniform bases with a weak period-3 bias in every other 10 kbp
        # stretch, so the pictures and the tracks are not all noise.
        seq = []
        for start in range(0, bases, 10000):
            n = min(10000, bases - start)
            stretch = rng.choices("ACGT", k=n)
            if (start // 10000) % 2:
                stretch[0::3] = rng.choices("GGACT", k=len(stretch[0::3]))
            seq.append("".join(stretch))
        seq = "".join(seq)
        name = f"synthetic{i:03d}"
        path = os.path.join("genomes", name + ".fa")
        with open(os.path.join(scratch, path), "w") as out:
            out.write(f">{name} seeded synthetic genome {i}, {bases} bases\n")
            out.writelines(seq[j:j + 80] + "\n" for j in range(0, bases, 80))
        sheet.write(f"{name}\t{path}\n")
EOF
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

all=$(nproc)
declare -A wall
for cores in 1 2 "$all"; do
    rm -rf "$scratch/results" "$scratch/.snakemake"
    start=$(date +%s%N)
    /usr/bin/snakemake -s workflow/Snakefile --directory "$scratch" --cores "$cores" --quiet all \
        >"$scratch/run_$cores.log" 2>&1 || { cat "$scratch/run_$cores.log"; exit 1; }
    end=$(date +%s%N)
    wall[$cores]=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    (cd "$scratch/results" && find . -name '*.png' | sort | xargs md5sum) >"$scratch/pictures_$cores.md5"
    pictures=$(wc -l <"$scratch/pictures_$cores.md5")
    [ "$pictures" -eq $((2 * genomes)) ] || { echo "$pictures pictures, not $((2 * genomes))" >&2; exit 1; }
    cmp -s "$scratch/pictures_1.md5" "$scratch/pictures_$cores.md5" ||
        { echo "the pictures with $cores cores differ from those with 1" >&2; exit 1; }
done

echo "$genomes genomes of $bases bases, $((2 * genomes)) jobs and the page; $(nproc) cores on $(uname -n)"
echo "| cores | wall s | jobs per s | speed-up over 1 core |"
echo "|---|---|---|---|"
for cores in 1 2 "$all"; do
    awk -v c="$cores" -v t="${wall[$cores]}" -v t1="${wall[1]}" -v jobs=$((2 * genomes)) \
        'BEGIN { printf "| %s | %.1f | %.1f | %.2fx |\n", c, t, jobs / t, t1 / t }'
done
echo "pictures identical in all three runs"
