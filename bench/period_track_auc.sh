#!/bin/sh
# The per-base period-3 track's AUC against the genes Debian's prodigal
# predicts (installed here when missing), beside a plain NumPy transform at
# exactly 1/3 (bench/period_track_auc.py): this tree's track under each
# taper, and, where REVISION is given, that revision's per-base track
# (--columns 0 --summary sample --no-image --track) side by side.
#     bench/period_track_auc.sh [GENOME.fa] [WINDOW] [REVISION]
# GENOME defaults to the lambda phage genome of examples/ (a real genome with
# genes; prodigal reads a genome this short in its metagenome mode).
set -eu
cd "$(dirname "$0")/.."
genome=${1:-examples/lambda_phage.fna}
window=${2:-240}
revision=${3:-}
work=$(mktemp -d /tmp/period_track_auc.XXXXXX)
trap 'rm -rf "$work"' EXIT
if ! command -v prodigal >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y prodigal >/dev/null
fi
length=$(grep -v '^>' "$genome" | tr -d '\n' | wc -c)
mode=single
[ "$length" -lt 100000 ] && mode=meta
prodigal -q -p "$mode" -f gff -i "$genome" -o "$work/genes.gff"
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram >/dev/null
tracks=""
for taper in hann raised-cosine none; do
    build/ci/ft_spectrogram "$genome" "$window" --no-image --taper "$taper" --track-bin 1 \
        --track "$work/$taper.bedgraph" >/dev/null
    tracks="$tracks $work/$taper.bedgraph"
done
if [ -n "$revision" ]; then
    . bench/both_trees.sh
    both_trees "$revision" "$work" ft_spectrogram
    "$work/earlier/build/ft_spectrogram" "$genome" "$window" --columns 0 --summary sample --no-image \
        --track "$work/earlier.bedgraph" >/dev/null
    tracks="$tracks $work/earlier.bedgraph"
fi
# shellcheck disable=SC2086
/usr/bin/python3 bench/period_track_auc.py "$genome" "$work/genes.gff" "$window" $tracks
