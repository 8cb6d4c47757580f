#!/usr/bin/env bash
# --all-records, this tree against an earlier revision, run by turns: 1,000
# seeded contigs of 2 kbp at a 256 x 256 picture (window 128), on every
# hardware thread and on one; then this tree's peak memory over 10,000 and
# 100,000 records of 300 bases (the second takes a few minutes).
#   bench/records_bench.sh [REVISION] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
revision=${1:-b5ada74}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/both_trees.sh
both_trees "$revision" "$work" ft_spectrogram
python3 bench/seeded_fasta.py "$work/contigs.fa" 1000 2000 contig \
    "$work/r10k.fa" 10000 300 record_with_a_longish_name_ "$work/r100k.fa" 100000 300 record_with_a_longish_name_
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run() {  # program threads input [options]: wall seconds and peak KiB of one run
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$1" --all-records -o "$work/out/" -t "$2" --rows 256 --columns 256 \
        "${@:4}" "$3" 128 >/dev/null 2>&1 || true
    cat "$work/time"
}
# This tree's option runs summarise columns by their mean unless told: the
# earlier tree knew only the sampled columns.
sampled=(--summary sample)
echo "case,threads,earlier s,this tree s,speed-up"
for threads in "$(nproc)" 1; do
    earlier=() this=()
    for ((r = 0; r < runs; ++r)); do
        earlier+=("$(run "$work/earlier/build/ft_spectrogram" "$threads" "$work/contigs.fa" | cut -d' ' -f1)")
        this+=("$(run build/ci/ft_spectrogram "$threads" "$work/contigs.fa" "${sampled[@]}" | cut -d' ' -f1)")
    done
    e=$(printf '%s\n' "${earlier[@]}" | median)
    t=$(printf '%s\n' "${this[@]}" | median)
    echo "1000 x 2 kbp,$threads,$e,$t,$(echo "scale=2; $e / $t" | bc)"
done
echo "records,this tree s,this tree peak KiB"
for set in r10k r100k; do
    read -r seconds kib < <(run build/ci/ft_spectrogram "$(nproc)" "$work/$set.fa" "${sampled[@]}")
    echo "$set,$seconds,$kib"
done
