#!/usr/bin/env bash
# The pictures' cost in this tree against an earlier revision, run by turns
# on the same pinned cores so that both see the same machine, every output
# compared byte for byte:
# - ft 128 and ar 128 10 under the mean summary at its default step, 256 x
#   1000, on a seeded 4.64 Mbp genome (CPU time, user + system);
# - a sampled 1024 x 4000 ft 128 picture of the same genome (CPU time);
# - --all-records over 1,000 seeded contigs of 2 kbp, 256 x 256, ft 128,
#   sampled (wall time, every pinned core).
#   bench/speed_compare.sh [REVISION] [ROUNDS]
# REVISION defaults to 2b650bd, ROUNDS to 3 (the median is shown). The cores
# are CORES (default 4-7) and the programs get as many threads. Both trees
# are given every option the pictures depend on, so a change of defaults
# does not change what is compared.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian time)" >&2; exit 2; }
revision=${1:-2b650bd}
rounds=${2:-3}
cores=${CORES:-4-7}
threads=$(taskset -c "$cores" nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/both_trees.sh
both_trees "$revision" "$work" ft_spectrogram ar_spectrogram
python3 bench/seeded_fasta.py "$work/genome.fa" 1 4640000 genome "$work/contigs.fa" 1000 2000 contig
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores $cores, $threads threads"
common=(--scale linear -t "$threads")
ft=("${common[@]}" --taper raised-cosine)
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# tree out program args...: "wall cpu" of one run writing into $work/out-tree/out
one_run() {
    local tree=$1 out=$2
    shift 2
    rm -rf "$work/out-$tree" && mkdir "$work/out-$tree"
    taskset -c "$cores" /usr/bin/time -f "%e %U %S" -o "$work/time" "$1" "${@:2}" -o "$work/out-$tree/$out" \
        >/dev/null 2>&1
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
# label program out args...: the medians of both trees and their ratio, and
# whether every output file is the same
compare() {
    local label=$1 program=$2 out=$3
    shift 3
    local ew=() ec=() tw=() tc=() e t
    for ((r = 0; r < rounds; ++r)); do
        read -r w c < <(one_run earlier "$out" "$work/earlier/build/$program" "$@")
        ew+=("$w") ec+=("$c")
        read -r w c < <(one_run this "$out" "build/ci/$program" "$@")
        tw+=("$w") tc+=("$c")
    done
    local same=yes
    diff -r "$work/out-earlier" "$work/out-this" >/dev/null || same=NO
    e=$(printf '%s\n' "${ec[@]}" | median) t=$(printf '%s\n' "${tc[@]}" | median)
    local ewm twm
    ewm=$(printf '%s\n' "${ew[@]}" | median) twm=$(printf '%s\n' "${tw[@]}" | median)
    printf '| %s | %s | %s | %.3f | %s | %s | %.3f | %s |\n' "$label" "$e" "$t" "$(echo "$t / $e" | bc -l)" \
        "$ewm" "$twm" "$(echo "$twm / $ewm" | bc -l)" "$same"
}
echo "| case | $revision CPU s | this tree CPU s | CPU ratio | $revision wall s | this tree wall s | wall ratio | outputs identical |"
echo "|---|---|---|---|---|---|---|---|"
compare "ft 128, mean, 256 x 1000" ft_spectrogram pic.bmp "${ft[@]}" --summary mean --rows 256 --columns 1000 \
    "$work/genome.fa" 128
compare "ar 128 10, mean, 256 x 1000" ar_spectrogram pic.bmp "${common[@]}" --summary mean --rows 256 --columns 1000 \
    "$work/genome.fa" 128 10
compare "ft 128, sampled, 1024 x 4000" ft_spectrogram pic.bmp "${ft[@]}" --summary sample --rows 1024 \
    --columns 4000 "$work/genome.fa" 128
compare "ft 128, hann, mean, 256 x 1000" ft_spectrogram pic.bmp --scale linear --taper hann -t "$threads" \
    --summary mean --rows 256 --columns 1000 "$work/genome.fa" 128
compare "--all-records, 1,000 x 2 kbp, 256 x 256" ft_spectrogram "" "${ft[@]}" --all-records --summary sample \
    --rows 256 --columns 256 "$work/contigs.fa" 128
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
