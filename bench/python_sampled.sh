#!/usr/bin/env bash
# A sampled call of the Python module beside the program drawing the same
# matrix, and beside the module of another tree, by turns in one run: wall
# time of spectrogram(PATH, 128, columns=2000, summary="sample") against
# `ft_spectrogram PATH 128 --summary sample --columns 2000 --no-image
# --matrix x.npy`, both on THREADS threads, on a 4.64 Mbp seeded genome.
#   bench/python_sampled.sh [OTHER_BUILD] [ROUNDS] [THREADS]
# OTHER_BUILD: a build directory of another tree (its python/ and
# ft_spectrogram), for instance one made by bench/both_trees.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${SPECTROGRAM_BUILD:-$here/../build/ci}
other=${1:-}
rounds=${2:-7}
threads=${3:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
genome=$work/genome.fa
/usr/bin/python3 "$here/seeded_fasta.py" "$genome" 1 4641652 chr

module_time() {  # PYTHONPATH
    PYTHONPATH=$1 /usr/bin/python3 - "$genome" "$threads" <<'PY'
import sys, time
import dna_spectrogram as ds
started = time.perf_counter()
ds.spectrogram(sys.argv[1], 128, columns=2000, summary="sample", threads=int(sys.argv[2]))
print(f"{time.perf_counter() - started:.4f}")
PY
}

program_time() {  # PROGRAM
    local started ended
    started=$(date +%s.%N)
    "$1" "$genome" 128 --summary sample --columns 2000 --no-image --matrix "$work/x.npy" -t "$threads" >/dev/null
    ended=$(date +%s.%N)
    echo "$ended - $started" | bc -l | xargs printf '%.4f\n'
}

declare -A times
for ((round = 0; round < rounds; round++)); do
    times[module]+="$(module_time "$build/python") "
    times[program]+="$(program_time "$build/ft_spectrogram") "
    [ -n "$other" ] && times[other_module]+="$(module_time "$other/python") "
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for way in module program other_module; do
    [ -n "${times[$way]:-}" ] || continue
    printf '%-13s median %s s of %s\n' "$way" "$(echo "${times[$way]}" | median)" "${times[$way]}"
done
