#!/bin/sh
# The per-base period-3 track of a seeded 4.64 Mbp genome, this tree's
# track at exactly 1/3 (--no-image --track-bin 1) against an earlier
# revision's per-base track (--columns 0 --summary sample --no-image
# --track), side by side in one run: CPU seconds (user + system), wall
# seconds and peak memory of each, and the CPU ratio, at windows 128 and 240.
# Then the constant-memory claim: the same track-only run over a seeded
# 50 Mbp record, per base and at the default bin, its peak memory beyond
# the record's bases.
#     bench/period_track.sh [REVISION] [WORK_DIR]
set -eu
cd "$(dirname "$0")/.."
revision=${1:-2b650bd}
work=${2:-/tmp/period_track_bench}
rm -rf "$work"
mkdir -p "$work"
. bench/both_trees.sh
both_trees "$revision" "$work" ft_spectrogram ar_spectrogram
earlier=$work/earlier/build/ft_spectrogram
this=build/ci/ft_spectrogram
python3 bench/seeded_fasta.py "$work/genome.fa" 1 4640000 chr
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
# measure LABEL COMMAND...: prints CPU, wall and peak memory, keeps CPU in $work/LABEL.cpu
measure() {
    label=$1
    shift
    /usr/bin/time -f '%U %S %e %M' -o "$work/$label.time" "$@" >/dev/null
    read -r user system wall peak <"$work/$label.time"
    cpu=$(echo "$user + $system" | bc -l)
    echo "$cpu" >"$work/$label.cpu"
    printf '  %-28s %8.2f CPU s %7.2f wall s %8d KiB peak\n' "$label" "$cpu" "$wall" "$peak"
}
for window in 128 240; do
    echo "window $window:"
    measure "earlier_$window" "$earlier" "$work/genome.fa" "$window" --columns 0 --summary sample --no-image \
        --track "$work/earlier_$window.bg"
    measure "this_$window" "$this" "$work/genome.fa" "$window" --no-image --track-bin 1 --track "$work/this_$window.bg"
    measure "this_${window}_bigwig" "$this" "$work/genome.fa" "$window" --no-image --track-bin 1 \
        --track "$work/this_$window.bw"
    printf '  CPU ratio earlier / this (bedGraph): %.0f\n' \
        "$(echo "$(cat "$work/earlier_$window.cpu") / $(cat "$work/this_$window.cpu")" | bc -l)"
    printf '  lines: earlier %s, this %s\n' "$(wc -l <"$work/earlier_$window.bg")" "$(wc -l <"$work/this_$window.bg")"
    rm -f "$work/earlier_$window.bg" "$work/this_$window.bg" "$work/this_$window.bw"
done
python3 bench/seeded_fasta.py "$work/long.fa" 1 50000000 long
echo "50 Mbp record (its bases take 47.7 MiB), window 240:"
measure "this_long_per_base" "$this" "$work/long.fa" 240 --no-image --track-bin 1 --track "$work/long.bg"
measure "this_long_default_bin" "$this" "$work/long.fa" 240 --no-image --track "$work/long_bin.bg"
measure "this_long_ar_default_bin" build/ci/ar_spectrogram "$work/long.fa" 128 10 --no-image --track "$work/long_ar.bg"
rm -rf "$work"
