#!/usr/bin/env bash
# What a summarised column costs: a 4.64 Mbp genome (E. coli K-12's length)
# at 256 x 1000 under --summary mean at the default step, mean --step 1 and
# sample, each beside a sample run that computes as many windows (as many
# columns, written as a track without a picture, since no picture holds a
# column per base of it), side by side in one run. Prints the wall and CPU
# time, the windows computed, the CPU time per window and the peak memory.
#   bench/summary_bench.sh [GENOME.fa]
# Without GENOME (or with a missing one) a seeded synthetic genome of
# 4,641,652 bases is made: random bases with a codon-periodic stretch.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-summary-XXXXXX")
trap 'rm -rf "$work"' EXIT
genome=${1:-}
if [ -z "$genome" ] || [ ! -r "$genome" ]; then
    genome=$work/genome.fa
    python3 - "$genome" <<'PY'
import random, sys
length = 4_641_652
random.seed(4641652)
bases = [random.choice("ACGT") for _ in range(length)]
for i in range(1_000_000, 1_200_000, 3):  # a gene-like stretch: G at every third position
    bases[i] = "G"
with open(sys.argv[1], "w") as f:
    f.write(">genome synthetic\n")
    text = "".join(bases)
    for i in range(0, length, 80): f.write(text[i:i + 80] + "\n")
PY
fi
length=$(grep -v '^>' "$genome" | tr -d '\n' | wc -c)

# The windows a run computes: one a column under sample; under mean, those
# step apart across each column's stretch (column p stands at trunc(p x
# ratio), ratio = (length - 1) / (columns - 1) in single precision).
windows() {
    python3 - "$length" "$1" "$2" <<'PY'
import struct, sys
length, columns, step = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
ratio = struct.unpack("f", struct.pack("f", (length - 1) / (columns - 1)))[0]
position = [int(p * ratio) for p in range(columns)] + [length]
print(sum(-(-(max(position[p + 1], position[p] + 1) - position[p]) // step) for p in range(columns)
          if position[p] < length))
PY
}

# Runs one case; prints its table row.
measure() {
    local label=$1 count=$2; shift 2
    local stats
    stats=$(cd "$work" && /usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -n 1)
    read -r wall user sys peak <<<"$stats"
    awk -v l="$label" -v n="$count" -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" 'BEGIN {
        printf "| %s | %d | %.2f | %.1f | %.1f | %.0f |\n", l, n, w, u + s, (u + s) / n * 1e6, m / 1024 }'
}

ft=$PWD/build/ci/ft_spectrogram
ar=$PWD/build/ci/ar_spectrogram
echo "genome: $length bases, $(nproc) hardware threads"
printf '| run | windows | wall s | CPU s | CPU us / window | peak MiB |\n|---|---|---|---|---|---|\n'
for program in "ft 128" "ar 128 10"; do
    set -- $program
    binary=$ft
    [ "$1" = ar ] && binary=$ar
    args=("$genome" "${@:2}")
    mean=$(windows 1000 64)
    measure "$1 sample, 256 x 1000" 1000 "$binary" --summary sample -o x.png "${args[@]}"
    measure "$1 mean, 256 x 1000, step 64 (default)" "$mean" "$binary" -o x.png "${args[@]}"
    measure "$1 sample, $mean columns, track only" "$mean" "$binary" --summary sample --columns "$mean" --no-image \
        --track t.bg "${args[@]}"
    if [ "$1" = ft ]; then
        every=$(windows 1000 1)
        measure "$1 mean, 256 x 1000, step 1" "$every" "$binary" --step 1 -o x.png "${args[@]}"
        measure "$1 sample, a column per base, track only" "$length" "$binary" --summary sample --columns 0 \
            --no-image --track t.bg "${args[@]}"
    fi
done
