#!/usr/bin/env bash
# A 100 kb region of the last record of a synthetic 200 Mbp genome (four
# records of 50 Mbp), drawn at 256 x 256, scanned and read through a .fai
# index, side by side in one run; the two images must be identical.
#   bench/indexed_bench.sh [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
cmake --preset ci >/dev/null
cmake --build --preset ci --target ft_spectrogram ar_spectrogram >/dev/null
command -v samtools >/dev/null || { echo "samtools (Debian samtools) builds the index" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dnaspec-indexed-XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes_to_bases=$(printf 'ACGT%.0s' $(seq 64))
for r in 1 2 3 4; do
    echo ">chr$r synthetic"
    head -c 50000000 /dev/urandom | tr '\000-\377' "$bytes_to_bases" | fold -w 60
    echo
done >"$work/genome.fa"
cp "$work/genome.fa" "$work/indexed.fa"
samtools faidx "$work/indexed.fa"
region=chr4:40,000,001-40,100,000
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a + 0 < b + 0) ? a : b }'; }
printf '| program | scanned s | indexed s | speed-up | image |\n|---|---|---|---|---|\n'
for program in "ft_spectrogram 128" "ar_spectrogram 128 10"; do
    set -- $program
    best_scan=""; best_index=""
    for _ in $(seq "$repeats"); do
        s=$(seconds "build/ci/$1" "$work/genome.fa" "${@:2}" --region "$region" --rows 256 --columns 256 -o "$work/scanned.bmp")
        i=$(seconds "build/ci/$1" "$work/indexed.fa" "${@:2}" --region "$region" --rows 256 --columns 256 -o "$work/indexed.bmp")
        best_scan=$(least "$s" "${best_scan:-$s}")
        best_index=$(least "$i" "${best_index:-$i}")
    done
    same=differ
    cmp -s "$work/scanned.bmp" "$work/indexed.bmp" && same=identical
    printf '| %s | %s | %s | %sx | %s |\n' "$1" "$best_scan" "$best_index" \
        "$(awk -v s="$best_scan" -v i="$best_index" 'BEGIN { printf "%.1f", s / i }')" "$same"
done
[ ! -e "$work/genome.fa.fai" ] || { echo "a scan wrote an index" >&2; exit 1; }
